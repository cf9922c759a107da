#!/usr/bin/env python3
"""Writes the scanner's sample pictures and sound: standard library only.

  samples/scanner/stickers/<item-id>.png     the four stickers, 480 x 640
  samples/scanner/recognition/<item-id>.png  the same pictures, the recognition stand-in's items
  samples/scanner/camera/<item-id>.jpg       each sticker lying on a table, as a camera sees it
  samples/scanner/camera/nothing.jpg         the table with no sticker on it
  samples/scanner/cover.png                  the collection's cover
  samples/scanner/audio/anthem.mp3           a short tune (needs `lame`; skipped without it)

Everything is drawn from shapes with anti-aliased edges, so runs give the same files.
Usage: scripts/make-scanner-samples.py [--skip-audio]
"""
import math
import pathlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "samples" / "scanner"
STICKER_W, STICKER_H = 480, 640


# ---------------------------------------------------------------- canvas and shapes

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


class Canvas:
    def __init__(self, width, height, color=(0, 0, 0)):
        self.w, self.h = width, height
        self.px = [list(color) for _ in range(width * height)]

    def shade(self, fn):
        """Every pixel's colour from fn(x, y) at the pixel centre."""
        for y in range(self.h):
            row = y * self.w
            for x in range(self.w):
                self.px[row + x] = list(fn(x + 0.5, y + 0.5))

    def draw(self, sdf, box, color, alpha=1.0):
        """Blends `color` (a colour or fn(x, y)) where the signed distance sdf(x, y) < 0.

        The edge is one pixel wide, so shapes are anti-aliased. `box` bounds the shape.
        """
        x0, y0, x1, y1 = box
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.w, int(x1) + 2), min(self.h, int(y1) + 2)
        paint = color if callable(color) else None
        for y in range(y0, y1):
            cy = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                cx = x + 0.5
                a = clamp(0.5 - sdf(cx, cy)) * alpha
                if a <= 0:
                    continue
                c = paint(cx, cy) if paint else color
                p = self.px[row + x]
                p[0] += (c[0] - p[0]) * a
                p[1] += (c[1] - p[1]) * a
                p[2] += (c[2] - p[2]) * a

    def pixel(self, x, y):
        return self.px[y * self.w + x]

    def sample(self, x, y):
        """Bilinear at a point in pixel coordinates, edges clamped."""
        x = clamp(x - 0.5, 0, self.w - 1)
        y = clamp(y - 0.5, 0, self.h - 1)
        ix, iy = min(int(x), self.w - 2), min(int(y), self.h - 2)
        fx, fy = x - ix, y - iy
        a, b = self.pixel(ix, iy), self.pixel(ix + 1, iy)
        c, d = self.pixel(ix, iy + 1), self.pixel(ix + 1, iy + 1)
        return [(a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy
                for i in range(3)]

    def area_scaled(self, width, height):
        """A smaller copy, each pixel the mean of the source pixels it covers."""
        out = Canvas(width, height)
        sx, sy = self.w / width, self.h / height
        for y in range(height):
            ya, yb = int(y * sy), max(int(y * sy) + 1, int((y + 1) * sy))
            for x in range(width):
                xa, xb = int(x * sx), max(int(x * sx) + 1, int((x + 1) * sx))
                acc = [0.0, 0.0, 0.0]
                for yy in range(ya, yb):
                    row = yy * self.w
                    for xx in range(xa, xb):
                        p = self.px[row + xx]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                n = (yb - ya) * (xb - xa)
                out.px[y * width + x] = [v / n for v in acc]
        return out

    def paste(self, other, left, top, scale):
        """Draws `other` scaled by `scale` with its top-left corner at (left, top)."""
        w, h = other.w * scale, other.h * scale
        src = other if scale >= 1 else other.area_scaled(max(1, round(w)), max(1, round(h)))
        k = src.w / w
        for y in range(max(0, int(top)), min(self.h, int(top + h) + 1)):
            for x in range(max(0, int(left)), min(self.w, int(left + w) + 1)):
                # Coverage of this pixel by the pasted rectangle, for soft edges.
                cov = clamp(min(x + 1 - left, left + w - x, 1.0)) * \
                    clamp(min(y + 1 - top, top + h - y, 1.0))
                if cov <= 0:
                    continue
                c = src.sample((x + 0.5 - left) * k, (y + 0.5 - top) * k)
                p = self.px[y * self.w + x]
                for i in range(3):
                    p[i] += (c[i] - p[i]) * cov

    def add_noise(self, sigma, seed):
        rnd = random.Random(seed)
        for p in self.px:
            for i in range(3):
                p[i] += rnd.gauss(0, sigma)

    def rgb_bytes(self):
        out = bytearray(self.w * self.h * 3)
        for i, p in enumerate(self.px):
            out[3 * i] = int(clamp(p[0], 0, 255) + 0.5)
            out[3 * i + 1] = int(clamp(p[1], 0, 255) + 0.5)
            out[3 * i + 2] = int(clamp(p[2], 0, 255) + 0.5)
        return bytes(out)


def disc(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r, width):
    return (lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2), \
        (cx - r - width, cy - r - width, cx + r + width, cy + r + width)


def ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = math.cos(angle), math.sin(angle)

    def sdf(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        k = math.hypot(u / rx, v / ry)
        # Distance scaled by the gradient: good enough for an anti-aliased edge.
        g = math.hypot(u / (rx * rx), v / (ry * ry)) or 1e-9
        return (k - 1) * k / g if k > 0 else -min(rx, ry)
    r = max(rx, ry)
    return sdf, (cx - r, cy - r, cx + r, cy + r)


def box(cx, cy, hw, hh, radius=0.0):
    def sdf(x, y):
        qx = abs(x - cx) - hw + radius
        qy = abs(y - cy) - hh + radius
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - radius
    return sdf, (cx - hw, cy - hh, cx + hw, cy + hh)


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def sdf(x, y):
        t = clamp(((x - ax) * dx + (y - ay) * dy) / length2)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r
    return sdf, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def polygon(points):
    n = len(points)

    def sdf(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            t = clamp(((x - ax) * ex + (y - ay) * ey) / ((ex * ex + ey * ey) or 1e-9))
            d = min(d, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (ey or 1e-9):
                inside = not inside
        return -d if inside else d
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return sdf, (min(xs), min(ys), max(xs), max(ys))


def star(cx, cy, outer, inner, turn=-math.pi / 2):
    pts = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = turn + k * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def regular(cx, cy, r, sides, turn=-math.pi / 2):
    return polygon([(cx + r * math.cos(turn + 2 * math.pi * k / sides),
                     cy + r * math.sin(turn + 2 * math.pi * k / sides)) for k in range(sides)])


def outside(shape):
    sdf, _ = shape
    return (lambda x, y: -sdf(x, y))


# ---------------------------------------------------------------- block letters

FONT = {
    "A": "01110 10001 10001 11111 10001 10001 10001",
    "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110",
    "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111",
    "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111",
    "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110",
    "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001",
    "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110",
    "P": "11110 10001 10001 11110 10000 10000 10000",
    "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110",
    "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110",
    "V": "10001 10001 10001 10001 10001 01010 00100",
    "Y": "10001 10001 01010 00100 00100 00100 00100",
    "0": "01110 10001 10011 10101 11001 10001 01110",
    "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111",
    "3": "11111 00010 00100 00010 00001 10001 01110",
    "4": "00010 00110 01010 10010 11111 00010 00010",
    "8": "01110 10001 10001 01110 10001 10001 01110",
    "9": "01110 10001 10001 01111 00001 00010 01100",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}


def text_width(text, cell):
    return (len(text) * 6 - 1) * cell


def draw_text(canvas, text, cx, top, cell, color, alpha=1.0):
    """Block letters of `cell`-pixel squares, centred on cx, 4 x 4 samples a pixel."""
    left = cx - text_width(text, cell) / 2
    offsets = [(k + 0.5) / 4 for k in range(4)]
    for i, ch in enumerate(text):
        rows = FONT[ch].split()
        x0 = left + i * 6 * cell

        def on(x, y):
            c, r = int((x - x0) // cell), int((y - top) // cell)
            return 0 <= r < 7 and 0 <= c < 5 and rows[r][c] == "1"

        for py in range(max(0, int(top)), min(canvas.h, int(top + 7 * cell) + 1)):
            for px in range(max(0, int(x0)), min(canvas.w, int(x0 + 5 * cell) + 1)):
                a = sum(on(px + ox, py + oy) for ox in offsets for oy in offsets) / 16 * alpha
                if a <= 0:
                    continue
                p = canvas.px[py * canvas.w + px]
                for k in range(3):
                    p[k] += (color[k] - p[k]) * a


# ---------------------------------------------------------------- stickers

def sticker_frame(canvas, number, title, accent):
    """The album's frame: white border, number badge and name band."""
    w, h = canvas.w, canvas.h
    canvas.draw(outside(box(w / 2, h / 2, w / 2 - 16, h / 2 - 16, 22)), (0, 0, w, h),
                (250, 250, 246))
    canvas.draw(*box(w / 2, 568, w / 2 - 40, 38, 14), (24, 26, 34))
    canvas.draw(*box(w / 2, 568, w / 2 - 46, 32, 11), accent, 0.25)
    cell = min(9, int((w - 120) / (len(title) * 6)))
    draw_text(canvas, title, w / 2, 568 - 3.5 * cell, cell, (255, 255, 255))
    canvas.draw(*disc(66, 66, 38), (250, 250, 246))
    canvas.draw(*disc(66, 66, 32), accent)
    draw_text(canvas, str(number), 66, 66 - 3.5 * 6, 6, (255, 255, 255))


def anthem():
    c = Canvas(STICKER_W, STICKER_H)
    top, bottom = (18, 28, 104), (122, 40, 142)
    c.shade(lambda x, y: mix(top, bottom, y / STICKER_H))
    for r, a in ((100, 0.35), (145, 0.25), (190, 0.17), (235, 0.1)):
        c.draw(*ring(250, 330, r, 12), (170, 200, 255), a)
    rnd = random.Random(3)
    for _ in range(14):
        x, y, s = rnd.uniform(40, 440), rnd.uniform(110, 500), rnd.uniform(5, 11)
        c.draw(*star(x, y, s, s * 0.45), (255, 240, 190), 0.8)
    gold = lambda x, y: mix((255, 224, 110), (214, 150, 30), (y - 150) / 300)
    c.draw(*polygon([(205, 170), (335, 140), (335, 180), (205, 210)]), gold)
    c.draw(*box(210, 290, 9, 120), gold)
    c.draw(*box(330, 260, 9, 120), gold)
    c.draw(*ellipse(180, 408, 42, 30, -0.45), gold)
    c.draw(*ellipse(300, 378, 42, 30, -0.45), gold)
    sticker_frame(c, 1, "ANTHEM", (120, 80, 230))
    return c


def history():
    c = Canvas(STICKER_W, STICKER_H)
    centre, edge = (240, 222, 178), (170, 124, 72)
    c.shade(lambda x, y: mix(centre, edge, clamp(math.hypot(x - 240, y - 300) / 330)))
    for k in range(7):
        c.draw(*box(240, 110 + k * 62, 200, 1.2), (130, 90, 50), 0.25)
    gold = lambda x, y: mix((255, 214, 90), (170, 110, 20), clamp((x - 150) / 200))
    dark = (120, 72, 18)
    c.draw(*ring(160, 250, 42, 16), gold)
    c.draw(*ring(320, 250, 42, 16), gold)
    c.draw(*polygon([(160, 180), (320, 180), (300, 300), (180, 300)]), gold)
    c.draw(*disc(240, 296, 62), gold)
    c.draw(*box(240, 380, 16, 30), gold)
    c.draw(*box(240, 420, 70, 14, 5), gold)
    c.draw(*box(240, 452, 92, 20, 6), dark)
    c.draw(*star(240, 250, 34, 14), (255, 246, 210))
    draw_text(c, "1908", 240, 118, 7, (110, 66, 26))
    sticker_frame(c, 2, "HISTORY", (170, 110, 40))
    return c


def goal():
    c = Canvas(STICKER_W, STICKER_H)

    def scene(x, y):
        if y < 250:
            return mix((110, 180, 245), (190, 225, 250), y / 250)
        band = int((y - 250) / 44) % 2
        return (58, 148, 62) if band else (78, 170, 72)
    c.shade(scene)
    for k in range(11):
        x = 96 + k * 29
        c.draw(*capsule(x, 176, x, 420, 1.4), (235, 240, 240), 0.7)
    for k in range(9):
        y = 176 + k * 30
        c.draw(*capsule(96, y, 384, y, 1.4), (235, 240, 240), 0.7)
    white = (250, 250, 250)
    c.draw(*capsule(90, 170, 390, 170, 9), white)
    c.draw(*capsule(90, 170, 90, 430, 9), white)
    c.draw(*capsule(390, 170, 390, 430, 9), white)
    for k in range(4):
        c.draw(*capsule(120 + k * 8, 470 - k * 26, 220 + k * 12, 420 - k * 30, 3),
               (255, 255, 255), 0.6)
    bx, by, br = 300, 330, 58
    c.draw(*disc(bx + 6, by + 8, br), (20, 60, 20), 0.35)
    c.draw(*disc(bx, by, br), white)
    c.draw(*regular(bx, by, 20, 5), (25, 25, 30))
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5
        c.draw(*regular(bx + 46 * math.cos(a), by + 46 * math.sin(a), 15, 5, a + math.pi),
               (25, 25, 30))
    c.draw(*ring(bx, by, br, 3), (40, 40, 40))
    sticker_frame(c, 3, "GOAL", (40, 150, 60))
    return c


def save():
    c = Canvas(STICKER_W, STICKER_H)

    def rays(x, y):
        base = mix((252, 140, 40), (196, 34, 48), clamp((x + y) / 1000))
        a = math.atan2(y - 560, x - 60)
        light = 0.12 if int(a / 0.16) % 2 == 0 else 0
        return mix(base, (255, 236, 200), light)
    c.shade(rays)
    ball = (250, 250, 250)
    c.draw(*disc(330, 190, 70), ball)
    c.draw(*regular(330, 190, 24, 5), (30, 30, 36))
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5
        c.draw(*regular(330 + 56 * math.cos(a), 190 + 56 * math.sin(a), 18, 5, a + math.pi),
               (30, 30, 36))
    glove = (160, 226, 46)
    dark = (40, 60, 20)
    for k, (tx, ty) in enumerate(((150, 150), (195, 128), (240, 130), (282, 150))):
        c.draw(*capsule(175 + k * 36, 330, tx, ty, 21), glove)
        c.draw(*capsule(175 + k * 36, 300, tx, ty + 8, 4), dark, 0.35)
    c.draw(*capsule(120, 360, 84, 270, 24), glove)
    c.draw(*box(232, 370, 102, 70, 40), glove)
    c.draw(*box(232, 372, 70, 12, 6), dark, 0.5)
    c.draw(*box(232, 462, 84, 34, 10), (30, 40, 60))
    c.draw(*box(232, 462, 84, 6), (250, 250, 250))
    sticker_frame(c, 4, "SAVE", (220, 60, 40))
    return c


# ---------------------------------------------------------------- table photographs

def table(width, height, seed):
    rnd = random.Random(seed)
    phase = [rnd.uniform(0, 6.28) for _ in range(4)]

    def wood(x, y):
        plank = int(y / 150)
        grain = math.sin((y + 14 * math.sin(x / 95 + phase[plank % 4]) + plank * 37) / 3.1)
        knots = 0.5 + 0.5 * math.sin(x / 41 + y / 57 + phase[(plank + 1) % 4])
        t = 0.5 + 0.22 * grain + 0.1 * knots
        base = mix((112, 70, 40), (176, 122, 74), clamp(t))
        if y % 150 < 3:
            base = mix(base, (60, 36, 20), 0.7)
        light = 1.04 - 0.08 * (x / width)  # a window on the left
        return tuple(v * light for v in base)
    c = Canvas(width, height)
    c.shade(wood)
    return c


def photographed(sticker, seed):
    """The sticker lying on the table, upright, near the middle of a 4:3 picture."""
    c = table(800, 600, seed)
    scale = 430 / STICKER_H
    w, h = STICKER_W * scale, STICKER_H * scale
    left, top = 400 - w / 2 + 14, 300 - h / 2 - 9
    c.draw(lambda x, y: box(left + w / 2 + 8, top + h / 2 + 10, w / 2, h / 2, 14)[0](x, y) / 10,
           (left - 20, top - 20, left + w + 40, top + h + 40), (30, 18, 10), 0.45)
    c.paste(sticker, left, top, scale)
    c.add_noise(3.0, seed)
    return c


def nothing():
    c = table(800, 600, 99)
    c.draw(*box(250, 330, 120, 90, 4), (236, 232, 220))
    for k in range(5):
        c.draw(*box(250, 280 + k * 22, 90, 1.5), (120, 130, 170), 0.6)
    c.draw(*disc(580, 250, 96), (246, 246, 246))
    c.draw(*disc(580, 250, 78), (70, 42, 22))
    c.draw(*ring(580, 250, 96, 3), (200, 200, 200))
    c.draw(*capsule(470, 480, 690, 420, 7), (30, 70, 160))
    c.add_noise(3.0, 5)
    return c


def cover(stickers):
    c = Canvas(600, 400)
    c.shade(lambda x, y: mix((24, 30, 70), (90, 30, 100), (x + y) / 1000))
    draw_text(c, "SOUNDS OF THE", 300, 30, 6, (255, 255, 255))
    draw_text(c, "STADIUM", 300, 82, 8, (255, 214, 90))
    for i, s in enumerate(stickers):
        c.paste(s, 32 + i * 140, 160, 0.25)
    return c


# ---------------------------------------------------------------- file formats

def write_png(path, canvas):
    raw = canvas.rgb_bytes()
    stride = canvas.w * 3
    rows = b"".join(b"\x00" + raw[y * stride:(y + 1) * stride] for y in range(canvas.h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 2,
                                                             0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png)


# Baseline JPEG, 4:4:4, the standard quantisation and Huffman tables of baseline JPEG.
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57,
          69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55,
          64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100,
          103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99,
            99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
          27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37,
          44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a"
    "25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778"
    "797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7"
    "c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f1"
    "1718191a262728292a35363738393a434445464748494a535455565758595a636465666768696a73747576"
    "7778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def huffman_codes(table):
    counts, symbols = table
    assert sum(counts) == len(symbols)
    codes, code, k = {}, 0, 0
    for length, count in enumerate(counts, start=1):
        for _ in range(count):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def scaled_table(base, quality):
    scale = 5000 / quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (q * scale + 50) // 100)) for q in base]


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1) / 2
        for x in range(8)] for u in range(8)]


def fdct(block):
    rows = [[sum(block[y * 8 + x] * COS[u][x] for x in range(8)) for u in range(8)]
            for y in range(8)]
    return [sum(rows[y][u] * COS[v][y] for y in range(8)) for v in range(8) for u in range(8)]


def magnitude(v):
    n = abs(v).bit_length()
    return n, (v if v >= 0 else v + (1 << n) - 1)


def write_jpeg(path, canvas, quality=90):
    w, h = canvas.w, canvas.h
    tables = [scaled_table(LUMA_Q, quality), scaled_table(CHROMA_Q, quality)]
    planes = [[0.0] * (w * h) for _ in range(3)]
    for i, p in enumerate(canvas.px):
        r, g, b = (clamp(v, 0, 255) for v in p)
        planes[0][i] = 0.299 * r + 0.587 * g + 0.114 * b - 128
        planes[1][i] = -0.168736 * r - 0.331264 * g + 0.5 * b
        planes[2][i] = 0.5 * r - 0.418688 * g - 0.081312 * b
    codes = [(huffman_codes(DC_LUMA), huffman_codes(AC_LUMA)),
             (huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA))]
    bits = BitWriter()
    previous = [0, 0, 0]
    for by in range(0, h, 8):
        for bx in range(0, w, 8):
            for comp in range(3):
                plane = planes[comp]
                block = [plane[min(by + y, h - 1) * w + min(bx + x, w - 1)]
                         for y in range(8) for x in range(8)]
                coeffs = fdct(block)
                q = tables[0 if comp == 0 else 1]
                zz = [int(round(coeffs[ZIGZAG[k]] / q[ZIGZAG[k]])) for k in range(64)]
                dc, ac = codes[0 if comp == 0 else 1]
                n, v = magnitude(zz[0] - previous[comp])
                previous[comp] = zz[0]
                bits.put(*dc[n])
                if n:
                    bits.put(v, n)
                run = 0
                for k in range(1, 64):
                    if zz[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(*ac[0xF0])
                        run -= 16
                    n, v = magnitude(zz[k])
                    bits.put(*ac[(run << 4) | n])
                    bits.put(v, n)
                    run = 0
                if run:
                    bits.put(*ac[0x00])
    bits.flush()

    def segment(marker, data):
        return struct.pack(">HH", marker, len(data) + 2) + data
    out = b"\xff\xd8"
    out += segment(0xFFE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for index, table in enumerate(tables):
        out += segment(0xFFDB, bytes([index]) + bytes(table[ZIGZAG[k]] for k in range(64)))
    out += segment(0xFFC0, struct.pack(">BHHB", 8, h, w, 3) + bytes([1, 0x11, 0, 2, 0x11, 1,
                                                                    3, 0x11, 1]))
    for cls, index, (counts, symbols) in ((0, 0, DC_LUMA), (1, 0, AC_LUMA), (0, 1, DC_CHROMA),
                                          (1, 1, AC_CHROMA)):
        out += segment(0xFFC4, bytes([(cls << 4) | index]) + bytes(counts) + bytes(symbols))
    out += segment(0xFFDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bytes(bits.out) + b"\xff\xd9"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(out)


# ---------------------------------------------------------------- the anthem

def write_anthem(path):
    """A short brass-like fanfare, encoded with lame."""
    lame = shutil.which("lame")
    if not lame:
        print("make-scanner-samples: lame not found, anthem.mp3 left as it is", file=sys.stderr)
        return
    rate = 22050
    # (semitones from A4, beats)
    tune = [(-9, 1), (-5, 1), (-2, 1), (3, 2), (-2, 1), (3, 1), (7, 3),
            (5, 1), (3, 1), (2, 1), (3, 2), (-2, 1), (-5, 1), (-9, 3)]
    beat = 0.3
    samples = []
    for step, beats in tune:
        f = 440 * 2 ** (step / 12)
        n = int(beats * beat * rate)
        for i in range(n):
            t = i / rate
            env = min(1.0, t / 0.02) * max(0.0, 1 - t / (beats * beat)) ** 0.6
            v = sum(a * math.sin(2 * math.pi * f * k * t) for k, a in
                    ((1, 0.6), (2, 0.25), (3, 0.12), (4, 0.05)))
            samples.append(int(clamp(v * env * 0.6, -1, 1) * 32000))
    with tempfile.TemporaryDirectory() as tmp:
        wav = pathlib.Path(tmp) / "anthem.wav"
        with wave.open(str(wav), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(rate)
            out.writeframes(struct.pack("<%dh" % len(samples), *samples))
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([lame, "--quiet", "-m", "m", "-b", "64", "--noreplaygain", str(wav),
                        str(path)], check=True)


def main():
    skip_audio = "--skip-audio" in sys.argv[1:]
    makers = {"item-anthem": anthem, "item-history": history, "item-goal": goal,
              "item-save": save}
    stickers = []
    for seed, (item, make) in enumerate(makers.items(), start=11):
        picture = make()
        stickers.append(picture)
        write_png(OUT / "stickers" / f"{item}.png", picture)
        write_png(OUT / "recognition" / f"{item}.png", picture)
        write_jpeg(OUT / "camera" / f"{item}.jpg", photographed(picture, seed))
        print(f"make-scanner-samples: {item}")
    write_jpeg(OUT / "camera" / "nothing.jpg", nothing())
    write_png(OUT / "cover.png", cover(stickers))
    if not skip_audio:
        write_anthem(OUT / "audio" / "anthem.mp3")


if __name__ == "__main__":
    main()
