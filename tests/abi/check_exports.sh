#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_exports.sh NM OBJDUMP LIBRARY LIST...: the library's defined dynamic
# symbols must be exactly the names in the lists (one per line, # comments
# allowed), each in the version node CAMUTIL_1.0, and no call of the library
# to one of them may go through the PLT, where a program's function of the
# same name would take its place.
set -euo pipefail
nm=$1 objdump=$2 lib=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$@" | sed 's/#.*//; s/[[:space:]]//g; /^$/d' | sort -u >"$work/allowed"
# GCC's ASan adds __odr_asan.<name> beside every exported object; that is
# the sanitizer's, not ours.
# The node itself is listed as an absolute symbol.
"$nm" -D --defined-only "$lib" | awk '$2 != "A" {print $NF}' | grep -v '^__odr_asan' >"$work/versioned"
sed 's/@.*//' "$work/versioned" | sort -u >"$work/exported"
unversioned=$(grep -v '@@CAMUTIL_1\.0$' "$work/versioned" || true)
extra=$(comm -13 "$work/allowed" "$work/exported")
missing=$(comm -23 "$work/allowed" "$work/exported")
status=0
if [ -n "$unversioned" ]; then
	echo "not in the version node CAMUTIL_1.0:"
	echo "$unversioned" | sed 's/^/  /'
	status=1
fi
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
"$objdump" -R "$lib" | awk '/JUMP_SLOT/ {print $3}' | sed 's/@.*//' | sort -u >"$work/slots"
own=$(comm -12 "$work/allowed" "$work/slots")
if [ -n "$own" ]; then
	echo "calls to the library's own exports through the PLT:"
	echo "$own" | sed 's/^/  /'
	status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <"$work/exported") public names exported, nothing else, none called through the PLT"
exit $status
