#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# render_docs.sh DOXYGEN DOXYFILE OUTDIR: renders the API reference into
# OUTDIR/html and OUTDIR/man/man3. Any Doxygen warning fails it.
#
# MAN_LINKS gives every documented name a page that sources its owner's
# page, struct fields included; those (index, length, reserved, ...) would
# claim generic names and collide between records, so only the links to a
# header's page (functions, variables, macros, types) are kept.
set -euo pipefail
doxygen=$1
doxyfile=$2
out=$3
rm -rf "$out/html" "$out/man"
mkdir -p "$out"
status=0
said=$({ cat "$doxyfile"; echo "OUTPUT_DIRECTORY = $out"; } | "$doxygen" - 2>&1 >/dev/null) || status=$?
if [ -n "$said" ] || [ $status -ne 0 ]; then
	printf '%s\n' "$said" >&2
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
