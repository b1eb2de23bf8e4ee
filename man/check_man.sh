#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_man.sh PAGE...: man(1) renders each page at 80 columns and says
# nothing about it; anything it prints is a fault in the page. Exit status
# 77 (skipped) where man is not installed.
set -u
if ! command -v man >/dev/null; then
	echo "man is not installed (Debian package man-db): skipped"
	exit 77
fi
status=0
for page; do
	said=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
	if [ -n "$said" ]; then
		printf '%s:\n%s\n' "$page" "$said"
		status=1
	else
		echo "$page: no warnings"
	fi
done
exit $status
