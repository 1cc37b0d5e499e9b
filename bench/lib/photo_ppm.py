#!/usr/bin/env python3
"""Writes a photograph-like PPM: gradients, a textured band and grain.

Usage: photo_ppm.py OUT.ppm WIDTH HEIGHT
Each row is a shifted slice of one grainy texture, mapped through a table that
changes down the picture, so the codecs see what a photograph gives them.
"""
import random
import sys

path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(3)
tex = bytearray()
for x in range(2 * w):
    g = random.randint(-10, 10)
    tex += bytes(max(0, min(255, v + g)) for v in (40 + 180 * (x % w) // w, 120, 220 - 150 * (x % w) // w))
with open(path, "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        lift = 100 * y // h - 50
        table = bytes(max(0, min(255, v + lift + (40 if (y // 64) % 2 else 0))) for v in range(256))
        off = 3 * ((y * 37) % w)
        out.write(bytes(tex[off:off + 3 * w]).translate(table))
