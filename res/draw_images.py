#!/usr/bin/env python3
"""Draws the program's images: the toolbar strip (12 images of 16 x 15), the
application and document icons, and the bundled sample picture. Run once;
its results are committed beside it, so the build needs no Python."""

import math
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))

W, H = 16, 15
CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
LIGHT = (192, 192, 192, 255)
DARK = (64, 64, 64, 255)
YELLOW = (255, 214, 64, 255)
DEEP_YELLOW = (200, 150, 20, 255)
RED = (220, 30, 30, 255)
GREEN = (30, 170, 50, 255)
BLUE = (40, 90, 220, 255)


def plus(d, x, y, color=BLACK):
    """A 5 x 5 plus sign with its top-left corner at (x, y)."""
    d.line([(x, y + 2), (x + 4, y + 2)], fill=color)
    d.line([(x + 2, y), (x + 2, y + 4)], fill=color)


def minus(d, x, y, color=BLACK):
    d.line([(x, y + 2), (x + 4, y + 2)], fill=color)


def sun(d, cx, cy, body, rays):
    d.ellipse([cx - 3, cy - 3, cx + 3, cy + 3], fill=body, outline=rays)
    for k in range(8):
        a = k * math.pi / 4
        x0, y0 = cx + 4.5 * math.cos(a), cy + 4.5 * math.sin(a)
        x1, y1 = cx + 5.5 * math.cos(a), cy + 5.5 * math.sin(a)
        d.line([(round(x0), round(y0)), (round(x1), round(y1))], fill=rays)


def contrast_disc(d, cx, cy, left, right, outline):
    box = [cx - 5, cy - 5, cx + 5, cy + 5]
    d.pieslice(box, 90, 270, fill=left)
    d.pieslice(box, 270, 90, fill=right)
    d.ellipse(box, outline=outline)


def colour_dots(d, colours):
    (r, g, b) = colours
    d.ellipse([1, 1, 7, 7], fill=r, outline=DARK)
    d.ellipse([6, 1, 12, 7], fill=g, outline=DARK)
    d.ellipse([3, 5, 9, 11], fill=b, outline=DARK)


def tile(draw_fn):
    img = Image.new("RGBA", (W, H), CLEAR)
    draw_fn(ImageDraw.Draw(img))
    return img


def open_folder(d):
    d.polygon([(1, 3), (5, 3), (6, 4), (12, 4), (12, 12), (1, 12)], fill=DEEP_YELLOW, outline=DARK)
    d.polygon([(3, 7), (15, 7), (12, 12), (1, 12)], fill=YELLOW, outline=DARK)
    d.line([(10, 1), (13, 1), (14, 2), (14, 4)], fill=BLUE)
    d.point((13, 4), fill=BLUE)
    d.point((15, 3), fill=BLUE)


def full_screen(d):
    d.rectangle([1, 1, 14, 11], fill=DARK, outline=BLACK)
    d.rectangle([3, 3, 12, 9], fill=(90, 140, 220, 255))
    d.line([(7, 12), (8, 12)], fill=BLACK)
    d.line([(4, 13), (11, 13)], fill=BLACK)
    for (x, y, dx, dy) in ((3, 3, 1, 1), (12, 3, -1, 1), (3, 9, 1, -1), (12, 9, -1, -1)):
        d.point((x, y), fill=WHITE)
        d.point((x + dx, y), fill=WHITE)
        d.point((x, y + dy), fill=WHITE)


def brighter(d):
    sun(d, 6, 7, YELLOW, DEEP_YELLOW)
    plus(d, 11, 0)


def dimmer(d):
    sun(d, 6, 7, GREY, DARK)
    minus(d, 11, 0)


def contrast_up(d):
    contrast_disc(d, 6, 8, BLACK, WHITE, BLACK)
    plus(d, 11, 0)


def contrast_down(d):
    contrast_disc(d, 6, 8, GREY, LIGHT, DARK)
    minus(d, 11, 0)


def colour_up(d):
    colour_dots(d, (RED, GREEN, BLUE))
    plus(d, 11, 9)


def colour_down(d):
    colour_dots(d, ((170, 120, 120, 255), (120, 160, 125, 255), (125, 135, 170, 255)))
    minus(d, 11, 9)


def red_tint(d):
    d.rectangle([1, 3, 10, 12], fill=RED, outline=(120, 0, 0, 255))
    d.point((3, 5), fill=(255, 150, 150, 255))
    plus(d, 11, 0, RED)


def green_tint(d):
    d.rectangle([1, 3, 10, 12], fill=GREEN, outline=(0, 90, 10, 255))
    d.point((3, 5), fill=(150, 240, 160, 255))
    plus(d, 11, 0, GREEN)


def about(d):
    d.ellipse([2, 1, 14, 13], fill=BLUE, outline=(20, 40, 120, 255))
    d.rectangle([7, 3, 9, 4], fill=WHITE)
    d.rectangle([7, 6, 9, 11], fill=WHITE)
    d.point((6, 6), fill=WHITE)
    d.line([(6, 11), (10, 11)], fill=WHITE)


def slides(d):
    d.rectangle([4, 1, 14, 8], fill=LIGHT, outline=DARK)
    d.rectangle([1, 5, 11, 13], fill=WHITE, outline=BLACK)
    d.rectangle([3, 7, 9, 11], fill=(90, 140, 220, 255))
    d.polygon([(3, 11), (5, 8), (7, 11)], fill=GREEN)


TOOLBAR = [open_folder, full_screen, brighter, dimmer, contrast_up, contrast_down,
           colour_up, colour_down, red_tint, green_tint, about, slides]


def toolbar_strip():
    strip = Image.new("RGBA", (W * len(TOOLBAR), H), CLEAR)
    for i, fn in enumerate(TOOLBAR):
        strip.paste(tile(fn), (i * W, 0))
    return strip


def picture_frame(size, scene):
    """A framed landscape: the program's own mark at any size."""
    s = size
    img = Image.new("RGBA", (s, s), CLEAR)
    d = ImageDraw.Draw(img)
    m = max(1, s // 16)
    d.rounded_rectangle([m, m * 2, s - 1 - m, s - 1 - m * 2], radius=max(1, s // 12),
                        fill=(60, 46, 30, 255), outline=BLACK)
    x0, y0, x1, y1 = m * 3, m * 4, s - 1 - m * 3, s - 1 - m * 4
    for y in range(y0, y1 + 1):
        t = (y - y0) / max(1, y1 - y0)
        d.line([(x0, y), (x1, y)], fill=(int(70 + 120 * t), int(130 + 80 * t), 235, 255))
    scene(d, x0, y0, x1, y1)
    return img


def app_scene(d, x0, y0, x1, y1):
    w, h = x1 - x0, y1 - y0
    d.ellipse([x0 + w * 0.62, y0 + h * 0.12, x0 + w * 0.86, y0 + h * 0.36], fill=YELLOW)
    d.polygon([(x0, y1), (x0 + w * 0.35, y0 + h * 0.35), (x0 + w * 0.7, y1)], fill=(60, 110, 70, 255))
    d.polygon([(x0 + w * 0.4, y1), (x0 + w * 0.72, y0 + h * 0.5), (x1, y1)], fill=(40, 90, 55, 255))


def doc_scene(d, x0, y0, x1, y1):
    w, h = x1 - x0, y1 - y0
    d.rectangle([x0, y0 + h * 0.7, x1, y1], fill=(30, 60, 150, 255))
    d.polygon([(x0 + w * 0.3, y0 + h * 0.72), (x0 + w * 0.5, y0 + h * 0.1), (x0 + w * 0.52, y0 + h * 0.72)],
              fill=WHITE)
    d.polygon([(x0 + w * 0.2, y0 + h * 0.75), (x0 + w * 0.7, y0 + h * 0.75), (x0 + w * 0.6, y0 + h * 0.85),
               (x0 + w * 0.28, y0 + h * 0.85)], fill=(120, 70, 30, 255))


def sample_picture():
    """A 640 x 480 landscape with a boat: sky gradient, sun, hills, water."""
    w, h = 640, 480
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / h
        if y < h * 0.62:
            d.line([(0, y), (w, y)], fill=(int(40 + 200 * t), int(90 + 150 * t), int(200 + 40 * t)))
        else:
            u = (y - h * 0.62) / (h * 0.38)
            d.line([(0, y), (w, y)], fill=(int(20 + 30 * u), int(70 + 40 * u), int(140 - 40 * u)))
    d.ellipse([470, 60, 560, 150], fill=(255, 220, 120))
    d.polygon([(0, 300), (120, 190), (260, 300)], fill=(70, 110, 80))
    d.polygon([(150, 300), (330, 150), (520, 300)], fill=(50, 90, 65))
    d.polygon([(420, 300), (560, 210), (640, 260), (640, 300)], fill=(80, 120, 90))
    for k in range(14):
        y = 310 + k * 12
        d.line([(30 + (k * 47) % 200, y), (90 + (k * 47) % 200, y)], fill=(140, 180, 220))
        d.line([(360 + (k * 31) % 180, y + 5), (410 + (k * 31) % 180, y + 5)], fill=(140, 180, 220))
    d.polygon([(230, 370), (400, 370), (380, 395), (250, 395)], fill=(130, 60, 30))
    d.line([(315, 370), (315, 250)], fill=(60, 40, 20), width=4)
    d.polygon([(318, 255), (318, 365), (385, 365)], fill=(245, 245, 235))
    d.polygon([(312, 265), (312, 365), (262, 365)], fill=(230, 200, 90))
    for i in range(0, w, 8):
        d.rectangle([i, 470, i + 3, 479], fill=(255, 0, 0) if (i // 8) % 3 == 0 else
                    ((0, 255, 0) if (i // 8) % 3 == 1 else (0, 0, 255)))
    return img


def main():
    toolbar_strip().save(os.path.join(HERE, "toolbar.png"))
    for size in (16, 32, 48, 64):
        picture_frame(size, app_scene).save(os.path.join(HERE, "icons", f"miravel-{size}.png"))
        picture_frame(size, doc_scene).save(os.path.join(HERE, "icons", f"miravel-document-{size}.png"))
    sample_picture().save(os.path.join(HERE, "sample.jpg"), quality=85)
    return 0


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    sys.exit(main())
