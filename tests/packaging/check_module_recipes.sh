#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_module_recipes.sh buildroot|yocto WORK SRC KIT: builds and installs
# ptzstep against the camera's 4.19 kernel kit (KIT, its module-build tree
# unpacked under WORK) with the commands a firmware build system runs:
#
#   buildroot  kernel-module's: "make -C LINUX_DIR ARCH CROSS_COMPILE
#              PWD=@D/SUBDIR M=@D/SUBDIR modules", then modules_install with
#              INSTALL_MOD_PATH=TARGET_DIR, for each PTZSTEP_MODULE_SUBDIRS
#              read from ptzstep.mk; then the recipe's own install commands
#              and its preset-options hook, run from the recipe.
#   yocto      module.bbclass's on ptzstep/Makefile: oe_runmake (make with
#              EXTRA_OEMAKE's KERNEL_SRC) with KERNEL_PATH, KERNEL_VERSION,
#              CC, LD, AR, OBJCOPY, STRIP and O, then modules_install both
#              ways the class has given the destination (MODLIB=D/lib/modules/
#              RELEASE, and INSTALL_MOD_PATH=D), then clean.
#
# Each must leave ptzstep.ko, with the kit's vermagic, under
# lib/modules/RELEASE/. VM_KIT names another kit, as for the VMs; exit 77
# where there is none.
set -euo pipefail
mode=$1 work=$2 src=$3 kit=${VM_KIT:-$4}
. "$src/tests/packaging/packaging_lib.sh"
. "$src/tests/vm/vm_lib.sh"
cross=arm-linux-gnueabihf-
need make "${cross}gcc" rsync
mkdir -p "$work"
work=$(cd "$work" && pwd)
vm_unpack_kit "$kit" "$work/kit"
vm_kernel=$kver

# installed_module ROOT: the module under ROOT/lib/modules/RELEASE, for the kit.
installed_module() {
	local ko vermagic
	ko=$(find "$1/lib/modules/$kver" -name ptzstep.ko 2>/dev/null | head -n 1)
	[ -n "$ko" ] || fail "no ptzstep.ko under $1/lib/modules/$kver"
	vermagic=$(modinfo -F vermagic "$ko")
	[ "${vermagic%% *}" = "$kver" ] || fail "$ko has vermagic $vermagic"
	echo "installed ${ko#"$1"/} ($vermagic)"
}

case $mode in
buildroot)
	ext="$src/support/buildroot"
	mk="$ext/package/ptzstep/ptzstep.mk"
	br=(BR2_EXTERNAL_CAMUTIL_PATH="$ext")
	site=$(recipe_var "$mk" PTZSTEP_SITE "${br[@]}")
	exclusions=$(recipe_var "$mk" PTZSTEP_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS "${br[@]}")
	subdirs=$(recipe_var "$mk" PTZSTEP_MODULE_SUBDIRS "${br[@]}")
	# shellcheck disable=SC2046
	license_files "$site" $(recipe_var "$mk" PTZSTEP_LICENSE_FILES "${br[@]}")
	users=$(recipe_var "$mk" PTZSTEP_USERS "${br[@]}")
	read -r -a fields <<<"$users"
	[ "${#fields[@]}" -ge 9 ] && [ "${fields[0]}" = - ] && [ "${fields[2]}" = ptz ] ||
		fail "PTZSTEP_USERS does not make the group ptz: $users"
	dir="$work/build/ptzstep-$(recipe_var "$mk" PTZSTEP_VERSION "${br[@]}")"
	target="$work/target"
	rm -rf "$dir" "$target"
	mkdir -p "$dir" "$target"
	# shellcheck disable=SC2086
	rsync -au --chmod=u=rwX,go=rX --exclude .git $exclusions "$site/" "$dir"
	grep -Fqx 'CONFIG_MODULES=y' "$kdir/.config" || fail "the kit's kernel has no loadable modules"
	depmod=$(command -v depmod || echo true)
	flags=(ARCH=arm CROSS_COMPILE="$cross" INSTALL_MOD_PATH="$target" DEPMOD="$depmod")
	for d in $subdirs; do
		run_logged "$work/modules.log" make -C "$kdir" "${flags[@]}" PWD="$dir/$d" M="$dir/$d" modules
		run_logged "$work/install.log" make -C "$kdir" "${flags[@]}" PWD="$dir/$d" M="$dir/$d" modules_install
	done
	installed_module "$target"
	run_logged "$work/target-install.log" recipe_run "$mk" "$dir" PTZSTEP_INSTALL_TARGET_CMDS \
		PTZSTEP_INSTALL_PRESET_OPTIONS -- "${br[@]}" BR2_PACKAGE_PTZSTEP_PRESET_OPTIONS=y \
		TARGET_DIR="$target" INSTALL=install
	cmp -s "$target/usr/lib/udev/rules.d/60-ptzstep.rules" "$src/support/ptzstep/60-ptzstep.rules" ||
		fail "the target lacks the udev rule"
	cmp -s "$target/etc/modprobe.d/ptzstep.conf" "$src/support/ptzstep/ptzstep.conf" ||
		fail "the target lacks the preset options"
	[ -z "$(recipe_var "$mk" PTZSTEP_POST_INSTALL_TARGET_HOOKS "${br[@]}")" ] ||
		fail "the preset options are installed without BR2_PACKAGE_PTZSTEP_PRESET_OPTIONS"
	pass "the ptzstep recipe builds and installs the module for $kver"
	;;
yocto)
	layer="$src/support/yocto/meta-camutil"
	grep -q '^inherit .*\bmodule\b' "$layer/recipes-kernel/ptzstep/ptzstep_"*.bb || fail "ptzstep's recipe does not inherit module"
	lic_files_chksum "$src" "$("$src/tests/packaging/bb_vars.py" "$layer/recipes-kernel/ptzstep/ptzstep_"*.bb LIC_FILES_CHKSUM)"
	# S: the module's directory of a copy of the checkout (externalsrc's B is S).
	copy_source "$src" "$work/checkout"
	s="$work/checkout/ptzstep"
	oe_runmake() { make -C "$s" KERNEL_SRC="$kdir" "$@"; }
	tools=(CC="${cross}gcc" LD="${cross}ld.bfd" AR="${cross}ar" OBJCOPY="${cross}objcopy"
		STRIP="${cross}strip" O="$kdir")
	export ARCH=arm CROSS_COMPILE="$cross"
	run_logged "$work/compile.log" oe_runmake KERNEL_PATH="$kdir" KERNEL_VERSION="$kver" "${tools[@]}" \
		KBUILD_EXTRA_SYMBOLS=
	for how in MODLIB INSTALL_MOD_PATH; do
		d="$work/image-$how"
		rm -rf "$d"
		dest=MODLIB="$d/lib/modules/$kver"
		[ "$how" = MODLIB ] || dest=INSTALL_MOD_PATH="$d"
		run_logged "$work/install-$how.log" oe_runmake DEPMOD=echo "$dest" \
			INSTALL_FW_PATH="$d/lib/firmware" "${tools[@]}" KBUILD_EXTRA_SYMBOLS= modules_install
		installed_module "$d"
	done
	run_logged "$work/clean.log" oe_runmake "${tools[@]}" clean
	[ ! -e "$s/ptzstep.ko" ] || fail "make clean left ptzstep.ko"
	pass "ptzstep/Makefile builds, installs and cleans the module for $kver as module.bbclass drives it"
	;;
*) fail "unknown mode $mode" ;;
esac
