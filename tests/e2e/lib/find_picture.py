#!/usr/bin/env python3
"""Finds a picture (P6 PPM) inside a screenshot (P6 PPM).

Usage: find_picture.py SCREEN.ppm PICTURE.ppm [--region X Y W H]
Prints "found at X Y mean M" and exits 0 when every pixel of the picture
appears at one place of the screen (mean difference <= 4, at most 1 % of the
pixels off by more than 24); exits 1 otherwise.
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit P6 file"
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def find(screen_path, picture_path, region=None):
    sw, sh, screen = read_ppm(screen_path)
    pw, ph, pic = read_ppm(picture_path)
    x0, y0, x1, y1 = 0, 0, sw, sh
    if region:
        x0, y0 = region[0], region[1]
        x1, y1 = min(sw, x0 + region[2]), min(sh, y0 + region[3])

    def spix(x, y):
        i = 3 * (y * sw + x)
        return screen[i:i + 3]

    def ppix(x, y):
        i = 3 * (y * pw + x)
        return pic[i:i + 3]

    def close(a, b, tol):
        return all(abs(a[k] - b[k]) <= tol for k in range(3))

    ax, ay = min(8, pw - 1), min(8, ph - 1)
    bx, by = max(0, pw - 8), max(0, ph - 8)
    a, b = ppix(ax, ay), ppix(bx, by)
    for y in range(y0, y1 - ph + 1):
        for x in range(x0, x1 - pw + 1):
            if not close(spix(x + ax, y + ay), a, 6) or not close(spix(x + bx, y + by), b, 6):
                continue
            total, bad = 0, 0
            for py in range(ph):
                for px in range(pw):
                    s, p = spix(x + px, y + py), ppix(px, py)
                    d = max(abs(s[0] - p[0]), abs(s[1] - p[1]), abs(s[2] - p[2]))
                    total += d
                    bad += d > 24
            mean = total / (pw * ph)
            if mean <= 4 and bad <= pw * ph // 100:
                return x, y, mean
    return None


if __name__ == "__main__":
    args = sys.argv[1:]
    region = None
    if "--region" in args:
        i = args.index("--region")
        region = [int(v) for v in args[i + 1:i + 5]]
        del args[i:i + 5]
    hit = find(args[0], args[1], region)
    if hit:
        print("found at %d %d mean %.2f" % hit)
        sys.exit(0)
    sys.exit(1)
