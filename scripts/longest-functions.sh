#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# longest-functions.sh [N] [DIR...]: the N longest function bodies (default
# 5) in the C and C++ sources under DIR (default camutil ptzstep), counted
# from the opening brace to the closing one, both in the first column as
# this tree writes them.
set -euo pipefail
count=${1:-5}
shift || true
[ $# -gt 0 ] || set -- camutil ptzstep
cd "$(dirname "$0")/.."
find "$@" -name '*.c' -o -name '*.cpp' -o -name '*.h' | sort |
	xargs awk '
		FNR == 1 { sig = "" }
		/^\{/ { start = FNR; name = sig; next }
		/^\}/ && start { print FNR - start - 1, FILENAME ":" start, name; start = 0; next }
		!start && /^[A-Za-z_]/ { sig = $0 }
	' |
	sed -E 's/\(.*//' | sort -rn | head -n "$count"
