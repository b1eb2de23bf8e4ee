#!/usr/bin/env bash
# fetch-debian-package.sh DEST ARCH PACKAGE: the candidate of Debian's
# PACKAGE for the architecture ARCH (e.g. busybox-static for armhf),
# unpacked with dpkg-deb into a folder of its own under DEST; prints that
# folder. Downloads through the private apt state under DEST that
# fetch-kernel-headers.sh uses as well (scripts/private-apt.sh): nothing is
# installed. A version already unpacked is not downloaded again, and when the
# archive cannot be reached the one unpacked before is used.
#
# Exit status: 0 with the folder on stdout; 75 when the archive cannot be
# reached and nothing is cached; 1 on any other failure.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 DEST ARCH PACKAGE" >&2; exit 1; }
dest=$(mkdir -p "$1" && cd "$1" && pwd)
arch=$2 package=$3
root="$dest/packages/$package-$arch"

. "$(dirname "$0")/private-apt.sh"
private_apt "$dest" "$arch"

if ! private_apt_update; then
	if [ -f "$root/.fetched-version" ]; then
		echo "fetch-debian-package: archive unreachable, using $package fetched before" >&2
		echo "$root"
		exit 0
	fi
	cat "$apt_dir/update.log" >&2
	echo "fetch-debian-package: the Debian archive cannot be reached" >&2
	exit 75
fi
version=$(private_apt_field "$package:$arch" Version)
[ -n "$version" ] || { echo "fetch-debian-package: no $package for $arch" >&2; exit 1; }
if [ "$(cat "$root/.fetched-version" 2>/dev/null)" != "$version" ]; then
	rm -rf "$root"
	mkdir -p "$root"
	private_apt_unpack "$root" "$package:$arch=$version"
	echo "$version" >"$root/.fetched-version"
fi
echo "$root"
