#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fetch-kernel-headers.sh [--image] DEST ARCH FLAVOUR SERIES: Debian's
# module-build headers of the newest kernel of SERIES (e.g. 6.12) in FLAVOUR
# (e.g. amd64, armmp) for the Debian architecture ARCH (e.g. amd64, armhf),
# unpacked under DEST; prints the directory to pass as make's -C (KDIR).
# With --image, that kernel's image package of the same version as well:
# DEST/boot/vmlinuz-RELEASE, DEST/boot/config-RELEASE and
# DEST/lib/modules/RELEASE, where RELEASE is KDIR's name less
# "linux-headers-" (the uname -r of that kernel).
#
# Downloads through a private apt state under DEST (scripts/private-apt.sh)
# and unpacks with dpkg-deb: nothing is installed. The kbuild programs
# (fixdep, modpost) are always the amd64 ones, since they run on this build
# machine. A version that DEST already holds is not downloaded again, and
# when the archive cannot be reached the last one unpacked for
# ARCH/FLAVOUR/SERIES is used.
#
# Exit status: 0 with KDIR on stdout; 75 when the archive cannot be reached
# and nothing is cached; 1 on any other failure.
set -euo pipefail
image=false
[ "${1:-}" = --image ] && { image=true; shift; }
[ $# -eq 4 ] || { echo "usage: $0 [--image] DEST ARCH FLAVOUR SERIES" >&2; exit 1; }
dest=$(mkdir -p "$1" && cd "$1" && pwd)
arch=$2 flavour=$3 series=$4
build_arch=amd64
last="$dest/last-$arch-$flavour-$series"

fail() { echo "fetch-kernel-headers: $*" >&2; exit 1; }

. "$(dirname "$0")/private-apt.sh"
private_apt "$dest" "$arch"

# What a run fetched into KDIR is all there: the headers, and the image if asked.
complete() {
	[ -f "$1/Makefile" ] || return 1
	local name
	name=$(basename "$1")
	! $image || [ -f "$dest/boot/vmlinuz-${name#linux-headers-}" ]
}

if ! private_apt_update; then
	if [ -f "$last" ] && complete "$(cat "$last")"; then
		echo "fetch-kernel-headers: archive unreachable, using the headers fetched before" >&2
		cat "$last"
		exit 0
	fi
	cat "$apt_dir/update.log" >&2
	echo "fetch-kernel-headers: the Debian archive cannot be reached" >&2
	exit 75
fi

# The flavour's headers: the newest ABI of the series that the archive has
# (6.1.0-28, 6.12.95+deb12, ...; "6.1" must not match 6.12, nor FLAVOUR
# match cloud-FLAVOUR). The meta-package linux-headers-SERIES-FLAVOUR is not
# followed: it can name an ABI that -security has already replaced.
s=${series//./\\.}
pkg='' version=''
for name in $(apt-cache "${apt_opts[@]}" pkgnames "linux-headers-$series" |
	grep -E "^linux-headers-$s(\.[0-9]+)?(-[0-9]+)?(\+[a-z0-9]+)?-$flavour\$" | sort -rV); do
	version=$(private_apt_field "$name:$arch" Version)
	[ -n "$version" ] && { pkg=$name; break; }
done
[ -n "$pkg" ] || fail "no linux-headers package for $series-$flavour ($arch)"
depends=$(private_apt_field "$pkg:$arch" Depends)
common=$(grep -o 'linux-headers-[^ ,]*-common[^ ,]*' <<<"$depends" | head -n 1)
kbuild=$(grep -o 'linux-kbuild-[^ ,]*' <<<"$depends" | head -n 1)
[ -n "$common" ] && [ -n "$kbuild" ] || fail "cannot tell the common and kbuild packages of $pkg"

kdir="$dest/usr/src/$pkg"
common_dir="$dest/usr/src/$common"
kbuild_dir="$dest/usr/lib/$kbuild"
# Each package's tree records the version unpacked into it, so the common
# and kbuild trees are shared by the flavours of one version.
unpacked() { [ "$(cat "$1/.fetched-version" 2>/dev/null)" = "$version" ]; }
wanted=()
unpacked "$kdir" || wanted+=("$pkg:$arch=$version")
unpacked "$common_dir" || wanted+=("$common=$version")
unpacked "$kbuild_dir" || wanted+=("$kbuild:$build_arch=$version")
if [ ${#wanted[@]} -gt 0 ]; then
	private_apt_unpack "$dest" "${wanted[@]}"
	[ -f "$kdir/Makefile" ] && [ -f "$common_dir/Makefile" ] && [ -d "$kbuild_dir/scripts" ] ||
		fail "unexpected layout in $pkg, $common or $kbuild"

	# The flavour's Makefile includes the common tree's by absolute path, and
	# scripts/ and tools/ lead to the kbuild package: all to the unpacked copies.
	sed -i "s|^include /usr/src/|include $dest/usr/src/|" "$kdir/Makefile"
	grep -qx "include $common_dir/Makefile" "$kdir/Makefile" ||
		fail "$kdir/Makefile does not include $common_dir/Makefile"
	for tree in "$kdir" "$common_dir"; do
		for link in scripts tools; do
			[ -L "$tree/$link" ] || continue
			[ "$(readlink -f "$tree/$link")" = "$(readlink -f "$kbuild_dir/$link")" ] ||
				ln -sfn "$kbuild_dir/$link" "$tree/$link"
		done
	done
	for tree in "$kdir" "$common_dir" "$kbuild_dir"; do
		echo "$version" >"$tree/.fetched-version"
	done
fi
# The image's package is named for the release, as the headers' is.
release=${pkg#linux-headers-}
if $image && ! unpacked "$dest/lib/modules/$release"; then
	private_apt_unpack "$dest" "linux-image-$release:$arch=$version"
	[ -f "$dest/boot/vmlinuz-$release" ] && [ -d "$dest/lib/modules/$release" ] ||
		fail "unexpected layout in linux-image-$release"
	echo "$version" >"$dest/lib/modules/$release/.fetched-version"
fi
echo "$kdir" >"$last"
echo "$kdir"
