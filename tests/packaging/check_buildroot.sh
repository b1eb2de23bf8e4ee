#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_buildroot.sh WORK SRC CC_PREFIX: the camutil recipe of the Buildroot
# external tree (support/buildroot) through the steps Buildroot's
# cmake-package runs, with the recipe's own variables read from
# camutil.mk: the local source copied by rsync with its exclusions, the
# configure in buildroot-build/ with cmake-package's options and
# CAMUTIL_CONF_OPTS (this tree's armhf toolchain file standing in for
# Buildroot's), make, and "make DESTDIR=... install/fast" into staging and
# target. A client is then built against staging through pkg-config with a
# sysroot and through find_package with CMAKE_PREFIX_PATH, and run under
# qemu-arm with the target's library. The same again as BR2_STATIC_LIBS
# configures it (BUILD_SHARED_LIBS=OFF). Buildroot itself is not run.
set -euo pipefail
work=$1 src=$2 cross=$3
. "$src/tests/packaging/packaging_lib.sh"
need rsync cmake make "${cross}gcc" qemu-arm pkg-config
mkdir -p "$work"
work=$(cd "$work" && pwd)
ext="$src/support/buildroot"
mk="$ext/package/camutil/camutil.mk"
sysroot=/usr/arm-linux-gnueabihf
toolchain="$src/cmake/toolchains/armhf.cmake"
br=(BR2_EXTERNAL_CAMUTIL_PATH="$ext" BR2_PACKAGE_CAMUTIL_TOOLS=y
	BR2_PACKAGE_CAMUTIL_DNS_FALLBACK='"8.8.8.8,8.8.4.4"')

version=$(recipe_var "$mk" CAMUTIL_VERSION "${br[@]}")
site=$(recipe_var "$mk" CAMUTIL_SITE "${br[@]}")
exclusions=$(recipe_var "$mk" CAMUTIL_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS "${br[@]}")
conf_opts=$(recipe_var "$mk" CAMUTIL_CONF_OPTS "${br[@]}")
[ "$(recipe_var "$mk" CAMUTIL_INSTALL_STAGING "${br[@]}")" = YES ] || fail "camutil does not install to staging"
[ "$(recipe_var "$mk" CAMUTIL_SUPPORTS_IN_SOURCE_BUILD "${br[@]}")" = NO ] ||
	fail "the recipe builds in the source tree"
[ "$(cd "$site" && pwd)" = "$(cd "$src" && pwd)" ] || fail "CAMUTIL_SITE $site is not the checkout"
# shellcheck disable=SC2046
license_files "$site" $(recipe_var "$mk" CAMUTIL_LICENSE_FILES "${br[@]}")
echo "CAMUTIL_CONF_OPTS: $conf_opts"

# build_package NAME SHARED: one package build, as cmake-package runs it.
build_package() {
	local name=$1 shared=$2 dir="$work/$1/build/camutil-$version"
	local staging="$work/$1/staging" target="$work/$1/target"
	rm -rf "$work/$name"
	mkdir -p "$dir" "$staging" "$target"
	# shellcheck disable=SC2086
	rsync -au --chmod=u=rwX,go=rX --exclude .svn --exclude .git --exclude .hg --exclude .bzr \
		--exclude CVS $exclusions "$site/" "$dir"
	[ ! -e "$dir/build" ] || fail "the rsync exclusions let build/ through"
	mkdir -p "$dir/buildroot-build"
	# shellcheck disable=SC2086
	(cd "$dir/buildroot-build" && rm -f CMakeCache.txt &&
		run_logged "$work/$name/configure.log" cmake "$dir" -G"Unix Makefiles" \
			-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
			-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_RUNSTATEDIR=/run \
			-DCMAKE_COLOR_MAKEFILE=OFF -DBUILD_DOC=OFF -DBUILD_DOCS=OFF -DBUILD_EXAMPLE=OFF \
			-DBUILD_EXAMPLES=OFF -DBUILD_TEST=OFF -DBUILD_TESTS=OFF -DBUILD_TESTING=OFF \
			-DBUILD_SHARED_LIBS="$shared" $conf_opts)
	run_logged "$work/$name/build.log" make -j "${JOBS:-4}" -C "$dir/buildroot-build"
	run_logged "$work/$name/staging.log" make DESTDIR="$staging" install/fast -C "$dir/buildroot-build"
	run_logged "$work/$name/target.log" make DESTDIR="$target" install/fast -C "$dir/buildroot-build"
}

# client NAME PKG_CONFIG_FLAGS: installed_client.c built against NAME's
# staging tree through pkg-config, run on its target tree.
client() {
	local staging="$work/$1/staging" target="$work/$1/target"
	pkgconfig_client "$work/$1/client" "$src" "$version" "${cross}gcc" "$staging" \
		"$staging/usr/lib/pkgconfig:$staging/usr/share/pkgconfig" "${2:-}" \
		env QEMU_LD_PREFIX=$sysroot LD_LIBRARY_PATH="$target/usr/lib" qemu-arm
}

build_package shared ON
staging="$work/shared/staging" target="$work/shared/target"
for f in usr/lib/libcamutil.so "usr/lib/libcamutil.so.${version%%.*}" usr/include/camutil/version.h \
	usr/include/ptzstep/motor_ioctl.h usr/lib/pkgconfig/camutil.pc usr/lib/cmake/camutil/camutilConfig.cmake; do
	[ -e "$staging/$f" ] || fail "staging lacks $f"
done
for f in usr/bin/camarp usr/bin/camresolve usr/bin/ptzctl; do
	[ -x "$target/$f" ] || fail "target lacks $f (BR2_PACKAGE_CAMUTIL_TOOLS=y)"
done
[ ! -e "$target/usr/bin/ptzsim" ] || fail "ptzsim, a host tool, is in the target"
grep -qx 'CAMUTIL_DNS_FALLBACK:STRING=8.8.8.8,8.8.4.4' \
	"$work/shared/build/camutil-$version/buildroot-build/CMakeCache.txt" ||
	fail "the configured fallback resolvers did not reach the build"
client shared
# A CMake client finds the staged package by CMAKE_PREFIX_PATH alone.
cmake_client "$work/cm" "$src" "$version" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
	-DCMAKE_PREFIX_PATH="$staging/usr"
QEMU_LD_PREFIX=$sysroot LD_LIBRARY_PATH="$target/usr/lib" qemu-arm "$work/cm/build/client" >/dev/null ||
	fail "the find_package client does not run"
QEMU_LD_PREFIX=$sysroot qemu-arm "$target/usr/bin/camarp" --version | grep -q "$version" ||
	fail "the target's camarp does not run from its run path"

# BR2_STATIC_LIBS: the archive only, and clients carry the library.
br=(BR2_EXTERNAL_CAMUTIL_PATH="$ext" BR2_PACKAGE_CAMUTIL_DNS_FALLBACK='"8.8.8.8,8.8.4.4"')
conf_opts=$(recipe_var "$mk" CAMUTIL_CONF_OPTS "${br[@]}")
build_package static OFF
[ -e "$work/static/staging/usr/lib/libcamutil.a" ] || fail "the static build installs no libcamutil.a"
[ -z "$(find "$work/static" -name 'libcamutil.so*')" ] || fail "the static build installs a .so"
[ ! -e "$work/static/target/usr/bin/camarp" ] || fail "tools installed without BR2_PACKAGE_CAMUTIL_TOOLS"
client static --static
! readelf -d "$work/static/client" | grep -q 'libcamutil' || fail "the static client needs libcamutil.so"
pass "the camutil recipe configures, builds, stages and serves clients (shared and static)"
