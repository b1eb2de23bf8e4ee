#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench.sh BUILD_DIR [EMULATOR...]: runs every benchmark binary (bench_*) in
# the build, through the emulator when one is given (a cross build).
set -euo pipefail
build=$1
shift
find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
	echo "== $(basename "$b")"
	"$@" "$b" --benchmark_counters_tabular=true
done
