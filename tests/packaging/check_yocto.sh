#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_yocto.sh WORK SRC CC_PREFIX: the layer's camutil recipe through the
# steps cmake.bbclass runs, with the recipe's EXTRA_OECMAKE and
# PACKAGECONFIG arguments (read by bb_vars.py): a toolchain file written as
# do_generate_toolchain_file writes one (the armhf cross compiler, the
# sysroot as the only root, no install run path), the configure in a build
# directory apart from the sources with the class's install directories,
# "cmake --build --target all" and "DESTDIR=D cmake --build --target
# install". Then the files the recipe packages must be in D, the tools
# without a run path. BitBake itself is not run.
set -euo pipefail
work=$1 src=$2 cross=$3
. "$src/tests/packaging/packaging_lib.sh"
need cmake ninja "${cross}gcc" "${cross}g++"
mkdir -p "$work"
work=$(cd "$work" && pwd)
recipe=$(echo "$src"/support/yocto/meta-camutil/recipes-support/camutil/camutil_*.bb)
grep -q '^inherit .*\bcmake pkgconfig\b' "$recipe" || fail "camutil's recipe does not inherit cmake pkgconfig"
vars() { "$src/tests/packaging/bb_vars.py" "$recipe" "$@"; }
lic_files_chksum "$src" "$(vars LIC_FILES_CHKSUM)"
extra="$(vars EXTRA_OECMAKE) $(vars PACKAGECONFIG_CONFARGS)"
echo "EXTRA_OECMAKE: $extra"

s="$work/src" b="$work/build" d="$work/image"
copy_source "$src" "$s"
rm -rf "$b" "$d"
mkdir -p "$b"
# The compilers by full path: Yocto's sit in its cross directory, one of the
# find roots; Debian's are in /usr/bin.
cat >"$work/toolchain.cmake" <<EOF_TC
set( CMAKE_SYSTEM_NAME Linux )
set( CMAKE_SYSTEM_PROCESSOR arm )
set( CMAKE_C_COMPILER $(command -v "${cross}gcc") )
set( CMAKE_CXX_COMPILER $(command -v "${cross}g++") )
set( CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf )
set( CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY )
set( CMAKE_FIND_ROOT_PATH_MODE_PROGRAM ONLY )
set( CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY )
set( CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY )
set( CMAKE_PROGRAM_PATH "/" )
set( CMAKE_INSTALL_RPATH )
set( CMAKE_BUILD_RPATH_USE_ORIGIN ON )
set( CMAKE_LIBRARY_PATH /usr/lib /lib )
EOF_TC
# shellcheck disable=SC2086
run_logged "$work/configure.log" cmake -G Ninja -DCMAKE_MAKE_PROGRAM=ninja "$s" -B "$b" \
	-DCMAKE_INSTALL_PREFIX:PATH=/usr -DCMAKE_INSTALL_BINDIR:PATH=bin -DCMAKE_INSTALL_SBINDIR:PATH=sbin \
	-DCMAKE_INSTALL_LIBEXECDIR:PATH=libexec -DCMAKE_INSTALL_SYSCONFDIR:PATH=/etc \
	-DCMAKE_INSTALL_SHAREDSTATEDIR:PATH=com -DCMAKE_INSTALL_LOCALSTATEDIR:PATH=/var \
	-DCMAKE_INSTALL_LIBDIR:PATH=lib -DCMAKE_INSTALL_INCLUDEDIR:PATH=include \
	-DCMAKE_INSTALL_DATAROOTDIR:PATH=share -DLIB_SUFFIX= -DCMAKE_INSTALL_SO_NO_EXE=0 \
	-DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_NO_SYSTEM_FROM_IMPORTED=1 \
	-DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON -DFETCHCONTENT_FULLY_DISCONNECTED=ON $extra -Wno-dev
CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-4} run_logged "$work/compile.log" cmake --build "$b" --target all
DESTDIR="$d" run_logged "$work/install.log" cmake --build "$b" --target install

for f in $(vars 'FILES:${PN}-tools' | sed 's|\${bindir}|/usr/bin|g') /usr/lib/libcamutil.so.1 \
	/usr/lib/pkgconfig/camutil.pc /usr/include/camutil/version.h; do
	[ -e "$d$f" ] || fail "the image lacks $f"
done
[ ! -e "$d/usr/bin/ptzsim" ] || fail "ptzsim, a host tool, is in the image"
! readelf -d "$d/usr/bin/camarp" | grep -q 'R.*PATH' || fail "camarp carries a run path"
pass "the camutil recipe configures, builds and installs as cmake.bbclass runs it"
