#!/usr/bin/env python3
"""Checks that a part of a screenshot shows a picture zoomed and scrolled.

Usage: zoomed_view.py SCREEN.ppm PICTURE.ppm X Y W H ZOOM SX SY
The screen's W x H pixels at (X, Y) are a view's client area from its
top-left, scrolled to (SX, SY) at ZOOM percent: screen pixel (X + u, Y + v)
shows picture pixel ((SX + u) * 100 / ZOOM, (SY + v) * 100 / ZOOM). Truncations
of the stretch may move that by a picture pixel, so a screen pixel matches
when a picture pixel within one of the predicted one has its colour (each
channel within 24). Exits 0 when at least 98 % of the pixels match, else 1;
prints the share either way.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from find_picture import read_ppm  # noqa: E402


def main():
    screen_path, picture_path = sys.argv[1:3]
    x0, y0, w, h, zoom, sx, sy = (int(v) for v in sys.argv[3:10])
    sw, sh, screen = read_ppm(screen_path)
    pw, ph, pic = read_ppm(picture_path)

    def pixel(data, width, x, y):
        i = 3 * (y * width + x)
        return data[i:i + 3]

    good = total = 0
    for v in range(h):
        for u in range(w):
            if not (0 <= x0 + u < sw and 0 <= y0 + v < sh):
                continue
            s = pixel(screen, sw, x0 + u, y0 + v)
            px, py = (sx + u) * 100 // zoom, (sy + v) * 100 // zoom
            total += 1
            for qy in range(max(0, py - 1), min(ph, py + 2)):
                if any(all(abs(s[k] - p[k]) <= 24 for k in range(3))
                       for p in (pixel(pic, pw, qx, qy) for qx in range(max(0, px - 1), min(pw, px + 2)))):
                    good += 1
                    break
    share = good / total if total else 0.0
    print("%.1f %% of %d pixels match" % (100 * share, total))
    sys.exit(0 if share >= 0.98 else 1)


if __name__ == "__main__":
    main()
