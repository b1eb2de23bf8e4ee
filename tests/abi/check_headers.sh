#!/usr/bin/env bash
# check_headers.sh CC CXX INCLUDE_DIR HEADER...: each header alone, as C11 and C++.
set -euo pipefail
cc=$1 cxx=$2 inc=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for header in "$@"; do
	name=$(basename "$header")
	printf '#include <camutil/%s>\n#include <camutil/%s>\nint main(void) { return 0; }\n' \
		"$name" "$name" >"$work/t.c"
	cp "$work/t.c" "$work/t.cpp"
	if ! "$cc" -std=c11 -Wall -Wextra -Werror -pedantic -I"$inc" -c "$work/t.c" -o "$work/t.o"; then
		echo "$name: does not compile as C11"
		status=1
	fi
	if ! "$cxx" -std=c++17 -Wall -Wextra -Werror -pedantic -I"$inc" -c "$work/t.cpp" -o "$work/t.o"; then
		echo "$name: does not compile as C++"
		status=1
	fi
done
[ $status -eq 0 ] && echo "$# headers compile as C11 and C++"
exit $status
