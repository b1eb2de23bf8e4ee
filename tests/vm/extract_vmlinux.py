#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""extract_vmlinux.py BZIMAGE OUT: writes the uncompressed ELF kernel held in
a compressed kernel image, so qemu can boot it directly (PVH entry point)."""
import lzma
import sys
import zlib

data = open(sys.argv[1], "rb").read()


def candidates():
    magic_xz = b"\xfd7zXZ\x00"
    at = data.find(magic_xz)
    while at >= 0:
        try:
            yield lzma.LZMADecompressor().decompress(data[at:])
        except lzma.LZMAError:
            pass
        at = data.find(magic_xz, at + 1)
    magic_gz = b"\x1f\x8b\x08"
    at = data.find(magic_gz)
    while at >= 0:
        try:
            yield zlib.decompressobj(16 + zlib.MAX_WBITS).decompress(data[at:])
        except zlib.error:
            pass
        at = data.find(magic_gz, at + 1)


for payload in candidates():
    if payload.startswith(b"\x7fELF"):
        open(sys.argv[2], "wb").write(payload)
        sys.exit(0)
sys.exit("no ELF kernel found in " + sys.argv[1])
