#!/usr/bin/env bash
# gen_gb2312_tables.sh: builds the table generator and writes the GB2312
# tables, derived from the C library's iconv, to standard output:
#   scripts/gen_gb2312_tables.sh > camutil/text/gb2312_tables.cpp
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CC:-cc}" -std=c11 -O2 -Wall -Wextra -o "$work/gen" "$here/gen_gb2312_tables.c"
"$work/gen"
