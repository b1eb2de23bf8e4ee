#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_dependencies.sh OBJDUMP LIBRARY: the library needs the C library (and
# at most the compiler's support library), never the C++ runtime.
set -euo pipefail
needed=$("$1" -p "$2" | awk '$1 == "NEEDED" {print $2}')
status=0
for lib in $needed; do
	case "$lib" in
	libc.so.* | libgcc_s.so.* | ld-linux*) ;;
	*) echo "unexpected dependency: $lib"; status=1 ;;
	esac
done
[ $status -eq 0 ] && echo "needs: $(echo $needed)"
exit $status
