#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_spdx.sh SOURCE_DIR: every source file git tracks names its licence in
# an SPDX licence line among its first three lines, the kernel module's
# sources say GPL-2.0-only, and no file uses the deprecated bare GPL-2.0
# (version 2 only must be spelt out). Skipped (77) outside a git checkout.
set -euo pipefail
src=$1
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
# Split so that licence scanners do not read this script's patterns as its licence.
tag="SPDX-""License-Identifier:"
status=0
while IFS= read -r f; do
	case "$f" in
	*.c | *.cpp | *.h | *.sh | *.py | *.cmake | *.in | *CMakeLists.txt | Makefile | *Kbuild | *.script | \
	scripts/packages.d/*.txt | tests/vm/guest/init | .ci/run | man/*.[1-9]) ;;
	*) continue ;;
	esac
	line=$(head -n 3 "$src/$f" | grep -m1 -o "$tag .*" || true)
	if [ -z "$line" ]; then
		echo "no SPDX line: $f"
		status=1
	elif [[ "$line" =~ GPL-2\.0([^-]|$) ]]; then
		echo "deprecated GPL-2.0 identifier (write GPL-2.0-only): $f"
		status=1
	elif [[ "$f" == ptzstep/*.[ch] && "$f" != ptzstep/uapi/* && "$line" != *"GPL-2.0-only"* ]]; then
		echo "module source not GPL-2.0-only: $f"
		status=1
	fi
done < <(git -C "$src" ls-files)
[ $status -eq 0 ] && echo "every source file names its licence"
exit $status
