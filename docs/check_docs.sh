#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_docs.sh DOXYGEN DOXYFILE OUTDIR EXPORTS...: Doxygen renders the API
# reference without a warning, every name in the export lists has a man page
# of its own that sources its header's page, and man(1) renders each page
# without a warning. With INSTALL_BUILD=DIR (a build that renders the pages)
# the development component of DIR is installed into a scratch prefix and
# its man3 pages are checked the same way. Exit status 77 (skipped) where
# doxygen is not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
doxygen=$1
doxyfile=$2
out=$3
shift 3
if ! command -v "$doxygen" >/dev/null; then
	echo "doxygen is not installed (Debian package doxygen): skipped"
	exit 77
fi
"$here/render_docs.sh" --strict "$doxygen" "$doxyfile" "$out" || exit 1
names=$(cat "$@" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d')
status=0

# check_pages DIR: each exported name's page in DIR leads to a page there.
check_pages() {
	local dir=$1 name page target
	for name in $names; do
		page=$dir/$name.3camutil
		target=$(sed -n '1s/^\.so man3\/\(.*\.h\.3camutil\)$/\1/p' "$page" 2>/dev/null)
		if [ ! -f "$page" ]; then
			echo "no man page for $name in $dir"
			status=1
		elif [ -z "$target" ] || [ ! -f "$dir/$target" ]; then
			echo "$name.3camutil does not lead to its header's page in $dir"
			status=1
		fi
	done
}

man3=$out/man/man3
check_pages "$man3"
if command -v man >/dev/null; then
	for page in "$man3"/*; do
		grep -q '^\.so ' "$page" && continue
		said=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
		if [ -n "$said" ]; then
			printf '%s:\n%s\n' "${page##*/}" "$said"
			status=1
		fi
	done
fi
if [ -n "${INSTALL_BUILD:-}" ]; then
	prefix=$out/installed
	rm -rf "$prefix"
	"${CMAKE:-cmake}" --install "$INSTALL_BUILD" --component development --prefix "$prefix" >/dev/null || exit 1
	check_pages "$prefix/share/man/man3"
fi
[ $status -eq 0 ] && echo "$(echo "$names" | wc -l) exported names, each with its page"
exit $status
