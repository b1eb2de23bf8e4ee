#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_reuse.sh SOURCE_DIR: reuse(1) finds a copyright and a licence for
# every file and no deprecated or missing licence. A header it cannot parse
# only logs an error and falls back to .reuse/dep5, so that fails here too.
# Exit status 77 (skipped) where reuse is not installed.
set -u
src=$1
if ! command -v reuse >/dev/null; then
	echo "reuse is not installed (Debian package reuse): skipped"
	exit 77
fi
out=$(reuse --root "$src" lint 2>&1)
status=$?
printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -q ' - ERROR - '; then
	echo "reuse could not read every file's header"
	status=1
fi
exit $status
