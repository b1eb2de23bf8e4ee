#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_headers.sh CC CXX INCLUDE_DIRS HEADER...: each header alone, as C11
# and C++. INCLUDE_DIRS is a colon-separated list (sources, generated).
set -euo pipefail
cc=$1 cxx=$2
IFS=: read -r -a dirs <<<"$3"
shift 3
incs=()
for d in "${dirs[@]}"; do incs+=(-I"$d"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for header in "$@"; do
	name=$(basename "$header")
	printf '#include <camutil/%s>\n#include <camutil/%s>\nint main(void) { return 0; }\n' \
		"$name" "$name" >"$work/t.c"
	cp "$work/t.c" "$work/t.cpp"
	if ! "$cc" -std=c11 -Wall -Wextra -Werror -pedantic "${incs[@]}" -c "$work/t.c" -o "$work/t.o"; then
		echo "$name: does not compile as C11"
		status=1
	fi
	if ! "$cxx" -std=c++17 -Wall -Wextra -Werror -pedantic "${incs[@]}" -c "$work/t.cpp" -o "$work/t.o"; then
		echo "$name: does not compile as C++"
		status=1
	fi
done
[ $status -eq 0 ] && echo "$# headers compile as C11 and C++"
exit $status
