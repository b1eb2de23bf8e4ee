#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build_module.sh WORK SRC ARCH FLAVOUR SERIES: builds SRC/ptzstep with W=1
# against Debian's headers of the newest SERIES kernel in FLAVOUR for the
# Debian architecture ARCH (fetched into WORK/headers, never installed), and
# passes only if the build succeeds without a single warning and the module's
# vermagic names that kernel. Exit 77 means the Debian archive cannot be
# reached and no headers were fetched before (skipped).
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 WORK SRC ARCH FLAVOUR SERIES" >&2; exit 1; }
work=$1 src=$2 arch=$3 flavour=$4 series=$5

status=0
kdir=$("$src/scripts/fetch-kernel-headers.sh" "$work/headers" "$arch" "$flavour" "$series") ||
	status=$?
if [ "$status" -eq 75 ]; then
	echo "SKIP: the Debian archive cannot be reached"
	exit 77
fi
[ "$status" -eq 0 ] || { echo "FAIL: cannot fetch the $series-$flavour headers"; exit 1; }
release=$(cat "$kdir/include/config/kernel.release")
case $release in
"$series".* | "$series"-* | "$series"+*) ;;
*) echo "FAIL: $kdir is kernel $release, not $series"; exit 1 ;;
esac

make_args=()
case $arch in
amd64) ;;
armhf) make_args+=(ARCH=arm CROSS_COMPILE=arm-linux-gnueabihf-) ;;
*) echo "FAIL: no cross compiler known for $arch"; exit 1 ;;
esac

. "$src/tests/vm/vm_lib.sh"
vm_kernel=$release
out="$work/$arch-$flavour-$series"
rm -rf "$out"
mkdir -p "$out"
vm_build_module "$kdir" "$out" ptzstep "$src/ptzstep" "${make_args[@]}"
module="$out/ptzstep"
vermagic=$(readelf -p .modinfo "$module/ptzstep.ko" | grep -o 'vermagic=[^ ]*' || true)
if [ "$vermagic" != "vermagic=$release" ]; then
	echo "FAIL: ptzstep.ko has $vermagic, expected vermagic=$release"
	exit 1
fi
echo "PASS: ptzstep builds with W=1 and no warning against $release"
