#!/usr/bin/env python3
"""Writes the demo's texture file: TEXTURE_W x TEXTURE_H little-endian 15-bit texels (see scene.h)."""
import struct
import sys

WIDTH = HEIGHT = 16


def texel(x, y):
    return 1 | ((x * 2) & 31) | (((y * 2) & 31) << 5) | (((x + y) & 31) << 10)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_texture.py OUTPUT")
    data = b"".join(struct.pack("<H", texel(x, y)) for y in range(HEIGHT) for x in range(WIDTH))
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
