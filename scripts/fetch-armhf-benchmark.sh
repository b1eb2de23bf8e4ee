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

. "$(dirname "$0")/private-apt.sh"
private_apt "$dest" armhf
private_apt_update || { cat "$apt_dir/update.log" >&2; exit 1; }
private_apt_unpack "$dest" libbenchmark-dev:armhf libbenchmark1debian:armhf
mkdir -p "$dest/libc6"
private_apt_unpack "$dest/libc6" libc6:armhf
rm -rf "$apt_dir"
