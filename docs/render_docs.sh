#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# render_docs.sh [--strict] DOXYGEN DOXYFILE OUTDIR: renders the API
# reference into OUTDIR/html and OUTDIR/man/man3. With --strict (the test)
# any Doxygen warning fails it; a build only prints them, so a newer Doxygen
# on a packaging or firmware host cannot break the build.
#
# MAN_LINKS gives every documented name a page that sources its owner's
# page, struct fields included; those (index, length, reserved, ...) would
# claim generic names and collide between records, so only the links to a
# header's page (functions, variables, macros, types) are kept.
set -euo pipefail
strict=0
if [ "${1:-}" = --strict ]; then
	strict=1
	shift
fi
doxygen=$1
doxyfile=$2
out=$3
rm -rf "$out/html" "$out/man"
mkdir -p "$out"
status=0
said=$({ cat "$doxyfile"; echo "OUTPUT_DIRECTORY = $out"; } | "$doxygen" - 2>&1 >/dev/null) || status=$?
[ -z "$said" ] || printf '%s\n' "$said" >&2
if [ $status -ne 0 ] || { [ $strict -eq 1 ] && [ -n "$said" ]; }; then
	echo "doxygen warned or failed (status $status)" >&2
	exit 1
fi
for page in "$out"/man/man3/*; do
	read -r first <"$page" || true
	case $first in
	".so man3/"*.h.*) ;;
	".so "*) rm -- "$page" ;;
	esac
done
