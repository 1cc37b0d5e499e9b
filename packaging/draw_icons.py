#!/usr/bin/env python3
"""Draws the application icon at each size of the installed icon theme, from
the same drawing as the resources' icons (res/draw_images.py), so that every
size is drawn rather than scaled. Writes OUT/<n>x<n>/apps/NAME.png."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res"))

from draw_images import app_scene, picture_frame  # noqa: E402


def main(argv):
    if len(argv) < 4:
        print("usage: draw_icons.py OUT NAME SIZE...", file=sys.stderr)
        return 2
    out, name, sizes = argv[1], argv[2], [int(s) for s in argv[3:]]
    for size in sizes:
        folder = os.path.join(out, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        picture_frame(size, app_scene).save(os.path.join(folder, f"{name}.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
