#!/usr/bin/env python3
"""Prints "X Y", the centre of the blue pixels of a screenshot (P6 PPM), or
an empty line when there are none.

Usage: blue_centre.py SCREEN.ppm
"""
import sys

data = open(sys.argv[1], "rb").read()
head = data.split(b"\n", 3)
w, h = map(int, head[1].split())
px = data[len(b"\n".join(head[:3])) + 1:]
xs, ys = [], []
for y in range(0, h, 2):
    for x in range(0, w, 2):
        r, g, b = px[3 * (w * y + x):3 * (w * y + x) + 3]
        if b > 180 and r < 80 and g < 80:
            xs.append(x); ys.append(y)
print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2) if xs else print("")
