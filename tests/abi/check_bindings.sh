#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_bindings.sh OBJDUMP LIBRARY LIST...: no call of the library to one of
# its own exports goes through the PLT, where a program's function of the
# same name would take its place.
set -euo pipefail
objdump=$1 lib=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$@" | sed 's/#.*//; s/[[:space:]]//g; /^$/d' | sort -u >"$work/exports"
"$objdump" -R "$lib" | awk '/JUMP_SLOT/ {print $3}' | sed 's/@.*//' | sort -u >"$work/slots"
own=$(comm -12 "$work/exports" "$work/slots")
if [ -n "$own" ]; then
	echo "calls to the library's own exports through the PLT:"
	echo "$own" | sed 's/^/  /'
	exit 1
fi
echo "no PLT slot for any of the library's own exports"
