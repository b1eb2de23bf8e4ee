#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fetch-debian-packages.sh DEST ARCH PACKAGE...: the candidates of Debian's
# PACKAGEs for the architecture ARCH (e.g. busybox-static for armhf), all
# unpacked with dpkg-deb into one folder under DEST; prints that folder.
# Downloads through the private apt state under DEST that
# fetch-kernel-headers.sh uses as well (scripts/private-apt.sh): nothing is
# installed. A version already unpacked is not downloaded again, and when the
# archive cannot be reached the ones unpacked before are used.
#
# Exit status: 0 with the folder on stdout; 75 when the archive cannot be
# reached and not every PACKAGE was unpacked before; 1 on any other failure.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 DEST ARCH PACKAGE..." >&2; exit 1; }
dest=$(mkdir -p "$1" && cd "$1" && pwd)
arch=$2
shift 2
root="$dest/root-$arch"

. "$(dirname "$0")/private-apt.sh"
private_apt "$dest" "$arch"
# Each package's version as unpacked into the shared root.
stamp() { echo "$root/.fetched/$1"; }

if ! private_apt_update; then
	for package; do
		[ -f "$(stamp "$package")" ] && continue
		cat "$apt_dir/update.log" >&2
		echo "fetch-debian-packages: the Debian archive cannot be reached" >&2
		exit 75
	done
	echo "fetch-debian-packages: archive unreachable, using the packages fetched before" >&2
	echo "$root"
	exit 0
fi
# One look-up for all: each apt-cache call loads the whole cache.
candidates=$(apt-cache "${apt_opts[@]}" show --no-all-versions "${@/%/:$arch}" 2>/dev/null |
	awk '/^Package: / { name = $2 } /^Version: / { print name, $2 }') || true
wanted=()
for package; do
	version=$(awk -v name="$package" '$1 == name { print $2; exit }' <<<"$candidates")
	[ -n "$version" ] || { echo "fetch-debian-packages: no $package for $arch" >&2; exit 1; }
	[ "$(cat "$(stamp "$package")" 2>/dev/null)" = "$version" ] || wanted+=("$package:$arch=$version")
done
if [ ${#wanted[@]} -gt 0 ]; then
	mkdir -p "$root/.fetched"
	private_apt_unpack "$root" "${wanted[@]}"
	for request in "${wanted[@]}"; do
		package=${request%%:*}
		echo "${request#*=}" >"$(stamp "$package")"
	done
fi
echo "$root"
