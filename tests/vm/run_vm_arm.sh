#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_vm_arm.sh WORK_DIR SOURCE_DIR KERNEL [PROGRAM...]: run_vm.sh's checks
# on 32-bit ARMv7: builds the kernel modules for KERNEL (ARCH=arm, W=1, no
# warning allowed), boots it under qemu-system-arm (machine virt, one CPU,
# TCG) with an initramfs of Debian's armhf busybox-static, iproute2's ip and
# iputils' arping, the modules, the given armhf programs (vm_exit built
# -marm; those that are not static get their libraries from the cross
# toolchain) and the check groups in tests/vm/guest/. The guest reports on a
# virtio console and exits through Arm semihosting; the verdict is
# vm_lib.sh's, as for run_vm.sh. Exit 77 means the VM cannot run here
# (skipped).
#
# KERNEL is one of
#   debian:FLAVOUR:SERIES  Debian's newest SERIES kernel in FLAVOUR (armmp,
#                          rt-armmp): its image and headers and the amd64
#                          kbuild, downloaded and unpacked (never installed)
#                          into WORK_DIR/../debian, which the VMs of one build
#                          share, as is the busybox
#   kit:DIR                a kernel kit: DIR/zImage, DIR/build.tar.xz (the
#                          module-build tree build/) and DIR/SHA256SUMS, which
#                          must vouch for both; the tree is unpacked into
#                          WORK_DIR/kit and reused. VM_KIT replaces DIR.
# VM_APPEND, VM_CONSOLE_CHECK and VM_TIMEOUT work as for run_vm.sh.
set -euo pipefail
work=$1 src=$2 kernel_choice=$3
shift 3
programs=("$@")
. "$src/tests/vm/vm_lib.sh"

command -v qemu-system-arm >/dev/null || skip "qemu-system-arm is not installed"
command -v arm-linux-gnueabihf-gcc >/dev/null || skip "gcc-arm-linux-gnueabihf is not installed"
command -v cpio >/dev/null || skip "cpio is not installed"
mkdir -p "$work"
work=$(cd "$work" && pwd)
debian="$(dirname "$work")/debian"

# The kernel's module-build tree, its image, and the drivers that must be
# loaded by path before the checks.
debian_kernel() {
	local flavour=$1 series=$2 status=0 option
	vm_kernel=$series-$flavour
	kdir=$("$src/scripts/fetch-kernel-headers.sh" --image "$debian" armhf "$flavour" "$series") ||
		status=$?
	[ "$status" -ne 75 ] || skip "the Debian archive cannot be reached"
	[ "$status" -eq 0 ] || fail "cannot fetch the $series-$flavour kernel"
	kver=$(basename "$kdir")
	kver=${kver#linux-headers-}
	kernel="$debian/boot/vmlinuz-$kver"
	# Debian builds the virtio console, its transport and veth as modules.
	for option in VIRTIO_MMIO:virtio/virtio_mmio VIRTIO_CONSOLE:char/virtio_console VETH:net/veth; do
		case $(grep "^CONFIG_${option%%:*}=" "$debian/boot/config-$kver") in
		*=y) ;;
		*=m) vm_boot_modules+=("$debian/lib/modules/$kver/kernel/drivers/${option#*:}.ko") ;;
		*) fail "$kver has no CONFIG_${option%%:*}" ;;
		esac
	done
	cpu=cortex-a15
}

kit_kernel() {
	local kit=${VM_KIT:-$1} tree="$work/kit" file sum
	vm_kernel=$(basename "$kit")
	[ -d "$kit" ] || skip "no kernel kit at $kit (VM_KIT names another)"
	for file in zImage build.tar.xz; do
		awk -v f="$file" '$2 == f || $2 == "*" f { found = 1 } END { exit !found }' \
			"$kit/SHA256SUMS" 2>/dev/null || fail "$kit/SHA256SUMS does not vouch for $file"
	done
	(cd "$kit" && sha256sum --quiet --strict -c SHA256SUMS) ||
		fail "the files of $kit do not match its SHA256SUMS"
	sum=$(sha256sum <"$kit/build.tar.xz" | cut -d ' ' -f 1)
	if [ "$(cat "$tree/.unpacked" 2>/dev/null)" != "$sum" ]; then
		rm -rf "$tree"
		mkdir -p "$tree"
		tar -xJf "$kit/build.tar.xz" -C "$tree"
		echo "$sum" >"$tree/.unpacked"
	fi
	kdir="$tree/build"
	kver=$(sed -n 's/^#define UTS_RELEASE "\(.*\)"$/\1/p' "$kdir/include/generated/utsrelease.h")
	kernel="$kit/zImage"
	# The other ARMv7 core the kit boots on: Debian's kernels get the A15.
	cpu=cortex-a7
}

case $kernel_choice in
debian:*:*)
	flavour_series=${kernel_choice#debian:}
	debian_kernel "${flavour_series%:*}" "${flavour_series#*:}"
	;;
kit:*) kit_kernel "${kernel_choice#kit:}" ;;
*) fail "unknown kernel $kernel_choice" ;;
esac
vm_kernel=$kver

# Busybox, and for camutil's ARP tests iproute2's ip (busybox's cannot make a
# veth pair across namespaces) with its libraries, and iputils' arping.
status=0
guest_root=$("$src/scripts/fetch-debian-packages.sh" "$debian" armhf busybox-static \
	iproute2 libbpf1 libelf1 libmnl0 libbsd0 libmd0 libcap2 zlib1g iputils-arping) ||
	status=$?
[ "$status" -ne 75 ] || skip "the Debian archive cannot be reached for the armhf busybox"
[ "$status" -eq 0 ] || fail "cannot fetch the armhf busybox, iproute2 and arping"
programs+=("$guest_root/bin/ip" "$guest_root/usr/bin/arping")
# The test programs' C and C++ libraries are the cross toolchain's.
vm_library_dirs=("$(dirname "$(arm-linux-gnueabihf-gcc -print-file-name=libstdc++.so.6)")"
	"$guest_root/lib/arm-linux-gnueabihf" "$guest_root/usr/lib/arm-linux-gnueabihf")

vm_build_modules "$kdir" "$work/modules" "$src" ARCH=arm CROSS_COMPILE=arm-linux-gnueabihf-
vm_initramfs "$work" "$src" "$guest_root/bin/busybox" "$work/modules" "${programs[@]}"
# No preempt=full: neither armmp nor 4.19 has it (the model is built in).
vm_boot "$work" qemu-system-arm -M virt,highmem=off -cpu "$cpu" -m 512 -smp 1 \
	-nodefaults -no-reboot -nographic \
	-semihosting-config enable=on,userspace=on,target=native \
	-kernel "$kernel" -initrd "$work/initramfs.gz" \
	-append "console=ttyAMA0 panic=-1 oops=panic loglevel=7 ${VM_APPEND:-}" \
	-serial "file:$work/console.log" \
	-device virtio-serial-device -chardev "file,id=results,path=$work/results.log" \
	-device virtconsole,chardev=results
