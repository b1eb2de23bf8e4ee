#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run-fuzz.sh BUILD_DIR SECONDS JOBS: runs every libFuzzer target for SECONDS.
# Seeds come from fuzz/<area>/corpus/<target>/ when present; the run works on
# a scratch copy so the committed corpus stays small and stable. A target's
# own libFuzzer options, if it needs any, are in fuzz/<area>/<target>.flags.
set -euo pipefail
build=$1 seconds=$2 jobs=${3:-2}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t targets < <(find "$build/fuzz" -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
if [ ${#targets[@]} -eq 0 ]; then
	echo "no fuzz targets built"
	exit 0
fi

run_one() {
	local target=$1 seconds=$2 top=$3 work=$4
	local name corpus seeds options flags=()
	name=$(basename "$target")
	corpus="$work/$name"
	mkdir -p "$corpus"
	seeds=$(find "$top/fuzz" -type d -path "*/corpus/$name" | head -n 1)
	[ -n "$seeds" ] && cp -r "$seeds"/. "$corpus"/
	options=$(find "$top/fuzz" -type f -name "$name.flags" | head -n 1)
	if [ -n "$options" ]; then
		read -r -a flags <"$options"
	fi
	if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
		-print_final_stats=0 "${flags[@]}" "$corpus" >"$work/$name.log" 2>&1; then
		echo "fuzz $name: ok ($seconds s)"
	else
		echo "fuzz $name: FAILED"
		tail -n 60 "$work/$name.log"
		return 1
	fi
}
export -f run_one

printf '%s\n' "${targets[@]}" |
	xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$top" "$work"
