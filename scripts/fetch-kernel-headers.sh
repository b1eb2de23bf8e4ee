#!/usr/bin/env bash
# fetch-kernel-headers.sh DEST ARCH FLAVOUR SERIES: Debian's module-build
# headers of the newest kernel of SERIES (e.g. 6.12) in FLAVOUR (e.g. amd64,
# armmp) for the Debian architecture ARCH (e.g. amd64, armhf), unpacked under
# DEST; prints the directory to pass as make's -C (KDIR).
#
# Downloads through a private apt state under DEST (the host's apt sources,
# architectures and installed packages stay as they are) and unpacks with
# dpkg-deb: nothing is installed. The kbuild programs (fixdep, modpost) are
# always the amd64 ones, since they run on this build machine. A version that
# DEST already holds is not downloaded again, and when the archive cannot be
# reached the last one unpacked for ARCH/FLAVOUR/SERIES is used.
#
# Exit status: 0 with KDIR on stdout; 75 when the archive cannot be reached
# and nothing is cached; 1 on any other failure.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 DEST ARCH FLAVOUR SERIES" >&2; exit 1; }
dest=$(mkdir -p "$1" && cd "$1" && pwd)
arch=$2 flavour=$3 series=$4
build_arch=amd64
last="$dest/last-$arch-$flavour-$series"

fail() { echo "fetch-kernel-headers: $*" >&2; exit 1; }

# One fetch at a time per DEST: they share the apt state and the common trees.
exec 9>"$dest/.lock"
flock 9

apt_dir="$dest/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/status"
. /etc/os-release
# Every suite of the host's release: a series can be in several (6.12 is in
# the release and in -backports), and the newest builds are often in -security.
{
	for suite in "$VERSION_CODENAME" "$VERSION_CODENAME-updates" "$VERSION_CODENAME-backports"; do
		echo "deb http://deb.debian.org/debian $suite main"
	done
	echo "deb http://deb.debian.org/debian-security $VERSION_CODENAME-security main"
} >"$apt_dir/sources.list"
opts=(-o APT::Architecture="$build_arch" -o APT::Architectures::="$build_arch"
	-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
	-o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
	-o Dir::State::status="$apt_dir/status" -o Acquire::Languages=none
	-o APT::Sandbox::User=root)
[ "$arch" = "$build_arch" ] || opts+=(-o APT::Architectures::="$arch")

if ! apt-get "${opts[@]}" update -q --error-on=any >"$apt_dir/update.log" 2>&1; then
	if [ -f "$last" ] && [ -f "$(cat "$last")/Makefile" ]; then
		echo "fetch-kernel-headers: archive unreachable, using the headers fetched before" >&2
		cat "$last"
		exit 0
	fi
	cat "$apt_dir/update.log" >&2
	echo "fetch-kernel-headers: the Debian archive cannot be reached" >&2
	exit 75
fi

field() { # field PACKAGE NAME: a control field of PACKAGE's candidate
	apt-cache "${opts[@]}" show --no-all-versions "$1" 2>/dev/null |
		sed -n "s/^$2: //p" | head -n 1
}

# The flavour's headers: the newest ABI of the series that the archive has
# (6.1.0-28, 6.12.95+deb12, ...; "6.1" must not match 6.12, nor FLAVOUR
# match cloud-FLAVOUR). The meta-package linux-headers-SERIES-FLAVOUR is not
# followed: it can name an ABI that -security has already replaced.
s=${series//./\\.}
pkg='' version=''
for name in $(apt-cache "${opts[@]}" pkgnames "linux-headers-$series" |
	grep -E "^linux-headers-$s(\.[0-9]+)?(-[0-9]+)?(\+[a-z0-9]+)?-$flavour\$" | sort -rV); do
	version=$(field "$name:$arch" Version)
	[ -n "$version" ] && { pkg=$name; break; }
done
[ -n "$pkg" ] || fail "no linux-headers package for $series-$flavour ($arch)"
depends=$(field "$pkg:$arch" Depends)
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
	debs="$apt_dir/debs"
	rm -rf "$debs"
	mkdir -p "$debs"
	(cd "$debs" && apt-get "${opts[@]}" download -q "${wanted[@]}" >&2)
	for deb in "$debs"/*.deb; do
		dpkg-deb -x "$deb" "$dest"
	done
	rm -rf "$debs"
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
echo "$kdir" >"$last"
echo "$kdir"
