#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gen_gb2312_tables.sh: builds the table generator and writes the GB2312
# tables, derived from the C library's iconv, to standard output:
#   scripts/gen_gb2312_tables.sh > camutil/text/gb2312_tables.cpp
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -I"$here/../camutil" -o "$work/gen" "$here/gen_gb2312_tables.cpp"
"$work/gen"
