#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the version of the kernel whose headers linux-headers-amd64 brings
# (e.g. 6.1.0-59-amd64), or nothing if that package is not installed.
dpkg-query -W -f='${Depends}' linux-headers-amd64 2>/dev/null |
	grep -o 'linux-headers-[^ ,]*' | head -n 1 | sed 's/^linux-headers-//'
