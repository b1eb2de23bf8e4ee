#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_dkms.sh WORK SRC HEADERS: "dkms add", "dkms build" and "dkms remove"
# of ptzstep/dkms.conf against Debian's newest 6.1 amd64 headers (fetched
# into HEADERS, shared with the kbuild tests, never installed), in a DKMS
# tree, source tree and install tree of its own under WORK: nothing lands in
# /var/lib/dkms, /usr/src or /lib/modules. Module signing is off (no key is
# made). Exit 77: no dkms, or the archive cannot be reached.
set -euo pipefail
work=$1 src=$2 headers=$3
. "$src/tests/packaging/packaging_lib.sh"
need dkms make gcc
mkdir -p "$work"
work=$(cd "$work" && pwd)

status=0
kdir=$("$src/scripts/fetch-kernel-headers.sh" "$headers" amd64 amd64 6.1) || status=$?
[ "$status" -ne 75 ] || skip "the Debian archive cannot be reached"
[ "$status" -eq 0 ] || fail "cannot fetch the 6.1 amd64 headers"
# The uname -r of that kernel (its headers package is named for it).
kver=$(basename "$kdir")
kver=${kver#linux-headers-}

name=ptzstep
version=$(sed -n 's/^PACKAGE_VERSION="\(.*\)"$/\1/p' "$src/ptzstep/dkms.conf")
rm -rf "$work/dkms" "$work/src" "$work/install"
mkdir -p "$work/dkms" "$work/install"
# The source tree as ptzstep-dkms installs it in /usr/src.
copy_source "$src/ptzstep" "$work/src/$name-$version"
rm -f "$work/src/$name-$version/CMakeLists.txt" "$work/src/$name-$version/.clang-format"

trees=(--dkmstree "$work/dkms" --sourcetree "$work/src" --installtree "$work/install")
# Only if framework.conf names none: then the build signs nothing.
export sign_file=/nonexistent mok_signing_key="$work/no.key" mok_certificate="$work/no.pub"
run_logged "$work/add.log" dkms add -m "$name" -v "$version" "${trees[@]}"
if ! dkms build -m "$name" -v "$version" -k "$kver" --kernelsourcedir "$kdir" "${trees[@]}" \
	>"$work/build.log" 2>&1; then
	cat "$work/build.log"
	cat "$work/dkms/$name/$version/build/make.log" 2>/dev/null || true
	fail "dkms build failed for $kver"
fi
ko=$(find "$work/dkms/$name/$version/$kver" -name "$name.ko*" | head -n 1)
[ -n "$ko" ] || fail "dkms build left no $name.ko"
vermagic=$(modinfo -F vermagic "$ko" | cut -d ' ' -f 1)
[ "$vermagic" = "$kver" ] || fail "$ko is for $vermagic, not $kver"
dkms status -m "$name" -v "$version" "${trees[@]}" | grep -q built || fail "dkms status does not say built"
run_logged "$work/remove.log" dkms remove -m "$name" -v "$version" --all "${trees[@]}"
[ ! -e "$work/dkms/$name/$version" ] || fail "dkms remove left $work/dkms/$name/$version"
[ ! -e "/var/lib/dkms/$name" ] || fail "/var/lib/dkms/$name exists: the build was not private"
pass "dkms builds and removes $name $version for $kver in a private tree"
