#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fetch-armhf-benchmark.sh DEST: Google Benchmark for the armhf cross build,
# and glibc's armhf iconv modules (the text benchmark's reference; the cross
# sysroot has none).
# Downloads Debian's armhf packages through a private apt state (the host's
# apt configuration and installed packages stay as they are) and unpacks
# them under DEST; nothing is installed.
set -euo pipefail
dest=$(mkdir -p "$1" && cd "$1" && pwd)
[ -f "$dest/usr/lib/arm-linux-gnueabihf/cmake/benchmark/benchmarkConfig.cmake" ] &&
	[ -d "$dest/libc6/usr/lib/arm-linux-gnueabihf/gconv" ] && exit 0

apt_dir="$dest/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs"
: >"$apt_dir/status"
. /etc/os-release
cat >"$apt_dir/sources.list" <<LIST
deb [arch=armhf] http://deb.debian.org/debian $VERSION_CODENAME main
deb [arch=armhf] http://deb.debian.org/debian-security $VERSION_CODENAME-security main
LIST
opts=(-o APT::Architecture=armhf -o APT::Architectures::=armhf
	-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
	-o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
	-o Dir::State::status="$apt_dir/status")
apt-get "${opts[@]}" update -q >/dev/null
(cd "$apt_dir/debs" && apt-get "${opts[@]}" download -q libbenchmark-dev:armhf libbenchmark1debian:armhf libc6:armhf)
for deb in "$apt_dir"/debs/libbenchmark*.deb; do
	dpkg-deb -x "$deb" "$dest"
done
mkdir -p "$dest/libc6"
dpkg-deb -x "$apt_dir"/debs/libc6_*.deb "$dest/libc6"
rm -rf "$apt_dir"
