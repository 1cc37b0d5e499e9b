#!/usr/bin/env python3
"""Prints "X Y", the centre of the blue pixels of a screenshot (P6 PPM), or
an empty line when there are none.

Usage: blue_centre.py SCREEN.ppm
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from find_picture import read_ppm  # noqa: E402

w, h, px = read_ppm(sys.argv[1])
xs, ys = [], []
for y in range(0, h, 2):
    for x in range(0, w, 2):
        r, g, b = px[3 * (w * y + x):3 * (w * y + x) + 3]
        if b > 180 and r < 80 and g < 80:
            xs.append(x); ys.append(y)
print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2) if xs else print("")
