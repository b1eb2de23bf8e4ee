#!/usr/bin/env bash
# check_exports.sh NM LIBRARY LIST...: the library's defined dynamic symbols
# must be exactly the names in the lists (one per line, # comments allowed).
set -euo pipefail
nm=$1 lib=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$@" | sed 's/#.*//; s/[[:space:]]//g; /^$/d' | sort -u >"$work/allowed"
# GCC's ASan adds __odr_asan.<name> beside every exported object; that is
# the sanitizer's, not ours.
"$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | grep -v '^__odr_asan' |
	sort -u >"$work/exported"
extra=$(comm -13 "$work/allowed" "$work/exported")
missing=$(comm -23 "$work/allowed" "$work/exported")
status=0
if [ -n "$extra" ]; then
	echo "exported but not public:"
	echo "$extra" | sed 's/^/  /'
	status=1
fi
if [ -n "$missing" ]; then
	echo "public but not exported:"
	echo "$missing" | sed 's/^/  /'
	status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <"$work/exported") public names exported, nothing else"
exit $status
