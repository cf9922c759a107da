#!/usr/bin/env python3
"""Draws the wall-flick sample pictures: samples/wall_flick/cover.png and stickers/01..16.png.

Sixteen "Alpine Animals" stickers, each an animal face in bold flat shapes on its own colour with
a white sticker border and its number in the corner, and a cover with mountains. Standard library
only (zlib PNGs). The stickers are square, as the game's card template is, so a card keeps its
shape when its picture arrives. Run it again to redraw them; the output is always the same.
"""
import math
import pathlib
import struct
import sys
import zlib

STICKER_SIZE = 256
COVER_SIZE = 512
SCALE = 2  # drawn at twice the size, then averaged down for smooth edges


class Canvas:
    def __init__(self, size, colour):
        self.size = size * SCALE
        self.px = [list(colour) + [255] for _ in range(self.size * self.size)]

    def _span(self, lo, hi):
        return max(0, int(math.floor(lo))), min(self.size, int(math.ceil(hi)) + 1)

    def fill(self, inside, box, colour):
        """Paints every pixel centre within box (x0, y0, x1, y1, in 0..1 units) that inside(x, y) accepts."""
        s = self.size
        x0, x1 = self._span(box[0] * s, box[2] * s)
        y0, y1 = self._span(box[1] * s, box[3] * s)
        rgba = list(colour) + [255] if len(colour) == 3 else list(colour)
        for y in range(y0, y1):
            fy = (y + 0.5) / s
            row = y * s
            for x in range(x0, x1):
                if inside((x + 0.5) / s, fy):
                    self.px[row + x] = rgba

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def ellipse(self, cx, cy, rx, ry, colour, angle=0.0):
        c, s = math.cos(angle), math.sin(angle)

        def inside(x, y):
            dx, dy = x - cx, y - cy
            u, v = dx * c + dy * s, -dx * s + dy * c
            return (u / rx) ** 2 + (v / ry) ** 2 <= 1

        r = max(rx, ry)
        self.fill(inside, (cx - r, cy - r, cx + r, cy + r), colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
                if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                    hit = not hit
            return hit

        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.fill(inside, (min(xs), min(ys), max(xs), max(ys)), colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: True, (x0, y0, x1, y1), colour)

    def rounded_frame(self, margin, width, radius, colour):
        """A rounded border `width` thick, `margin` in from the edges; outside it is transparent."""

        def dist_out(x, y, m, r):
            # Signed distance outside a rounded square inset by m.
            qx = max(abs(x - 0.5) - (0.5 - m - r), 0)
            qy = max(abs(y - 0.5) - (0.5 - m - r), 0)
            return math.hypot(qx, qy) - r

        s = self.size
        for y in range(s):
            fy = (y + 0.5) / s
            for x in range(s):
                fx = (x + 0.5) / s
                d = dist_out(fx, fy, margin, radius)
                if d > 0:
                    self.px[y * s + x] = [0, 0, 0, 0]
                elif d > -width:
                    self.px[y * s + x] = list(colour) + [255]

    def png(self):
        out = self.size // SCALE
        raw = bytearray()
        for y in range(out):
            raw.append(0)
            for x in range(out):
                acc = [0, 0, 0, 0]
                for dy in range(SCALE):
                    for dx in range(SCALE):
                        p = self.px[(y * SCALE + dy) * self.size + x * SCALE + dx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                alpha = acc[3]
                if alpha == 0:
                    raw += bytes(4)
                else:
                    raw += bytes([acc[0] // alpha, acc[1] // alpha, acc[2] // alpha,
                                  alpha // (SCALE * SCALE)])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", out, out, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Digits as 3 x 5 blocks, for the sticker number.
DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
}


def number(canvas, text, x, y, cell, colour):
    for i, ch in enumerate(text):
        for row, line in enumerate(DIGITS[ch]):
            for col, mark in enumerate(line):
                if mark == "#":
                    ox = x + (i * 4 + col) * cell
                    oy = y + row * cell
                    canvas.rect(ox, oy, ox + cell, oy + cell, colour)


WHITE = (255, 255, 255)
INK = (34, 30, 38)


def eyes(c, y=0.46, gap=0.1, r=0.035, colour=INK):
    c.circle(0.5 - gap, y, r, colour)
    c.circle(0.5 + gap, y, r, colour)
    c.circle(0.5 - gap + r * 0.35, y - r * 0.35, r * 0.3, WHITE)
    c.circle(0.5 + gap + r * 0.35, y - r * 0.35, r * 0.3, WHITE)


def bear(c):
    brown, light = (122, 78, 44), (196, 150, 104)
    for dx in (-0.2, 0.2):
        c.circle(0.5 + dx, 0.3, 0.09, brown)
        c.circle(0.5 + dx, 0.3, 0.05, light)
    c.circle(0.5, 0.52, 0.25, brown)
    c.ellipse(0.5, 0.62, 0.11, 0.08, light)
    c.ellipse(0.5, 0.58, 0.04, 0.028, INK)
    eyes(c, 0.47, 0.1)


def fox(c):
    orange = (232, 110, 32)
    c.polygon([(0.24, 0.2), (0.38, 0.4), (0.26, 0.44)], orange)
    c.polygon([(0.76, 0.2), (0.62, 0.4), (0.74, 0.44)], orange)
    c.polygon([(0.22, 0.38), (0.78, 0.38), (0.5, 0.8)], orange)
    c.polygon([(0.3, 0.52), (0.5, 0.52), (0.5, 0.8)], WHITE)
    c.polygon([(0.7, 0.52), (0.5, 0.52), (0.5, 0.8)], WHITE)
    c.circle(0.5, 0.78, 0.035, INK)
    eyes(c, 0.5, 0.1, 0.03)


def owl(c):
    body, belly = (110, 84, 140), (214, 196, 230)
    c.polygon([(0.28, 0.24), (0.36, 0.36), (0.26, 0.38)], body)
    c.polygon([(0.72, 0.24), (0.64, 0.36), (0.74, 0.38)], body)
    c.ellipse(0.5, 0.55, 0.24, 0.28, body)
    c.ellipse(0.5, 0.66, 0.15, 0.15, belly)
    for dx in (-0.1, 0.1):
        c.circle(0.5 + dx, 0.44, 0.085, WHITE)
        c.circle(0.5 + dx, 0.44, 0.045, (250, 196, 40))
        c.circle(0.5 + dx, 0.44, 0.022, INK)
    c.polygon([(0.46, 0.5), (0.54, 0.5), (0.5, 0.58)], (250, 160, 30))


def marmot(c):
    fur, light = (160, 112, 64), (222, 186, 140)
    c.circle(0.32, 0.32, 0.06, fur)
    c.circle(0.68, 0.32, 0.06, fur)
    c.ellipse(0.5, 0.53, 0.24, 0.26, fur)
    c.ellipse(0.5, 0.64, 0.13, 0.1, light)
    c.rect(0.46, 0.68, 0.54, 0.75, WHITE)
    c.rect(0.497, 0.68, 0.503, 0.75, light)
    c.ellipse(0.5, 0.6, 0.04, 0.025, INK)
    eyes(c, 0.46, 0.1)


def ibex(c):
    grey, horn = (150, 132, 110), (92, 74, 58)
    c.polygon([(0.4, 0.36), (0.3, 0.1), (0.22, 0.14), (0.34, 0.4)], horn)
    c.polygon([(0.6, 0.36), (0.7, 0.1), (0.78, 0.14), (0.66, 0.4)], horn)
    c.ellipse(0.5, 0.52, 0.18, 0.24, grey)
    c.ellipse(0.3, 0.42, 0.08, 0.035, grey, 0.4)
    c.ellipse(0.7, 0.42, 0.08, 0.035, grey, -0.4)
    c.polygon([(0.44, 0.72), (0.56, 0.72), (0.5, 0.88)], (120, 100, 80))
    eyes(c, 0.46, 0.08, 0.03)


def eagle(c):
    brown, head = (96, 62, 36), WHITE
    c.ellipse(0.5, 0.62, 0.3, 0.2, brown)
    c.circle(0.5, 0.42, 0.17, head)
    c.polygon([(0.5, 0.44), (0.66, 0.48), (0.56, 0.6)], (250, 190, 30))
    c.circle(0.46, 0.38, 0.03, INK)


def deer(c):
    tan, antler = (188, 128, 70), (120, 84, 50)
    for side in (-1, 1):
        x = 0.5 + side * 0.12
        c.polygon([(x, 0.34), (x + side * 0.12, 0.1), (x + side * 0.15, 0.12), (x + side * 0.03, 0.36)],
                  antler)
        c.polygon([(x + side * 0.06, 0.24), (x + side * 0.2, 0.2), (x + side * 0.2, 0.23),
                   (x + side * 0.07, 0.28)], antler)
    c.ellipse(0.3, 0.42, 0.09, 0.04, tan, 0.5)
    c.ellipse(0.7, 0.42, 0.09, 0.04, tan, -0.5)
    c.ellipse(0.5, 0.54, 0.17, 0.25, tan)
    c.circle(0.5, 0.74, 0.04, INK)
    eyes(c, 0.48, 0.08, 0.03)


def rabbit(c):
    white, pink = (244, 240, 236), (246, 168, 180)
    for dx in (-0.1, 0.1):
        c.ellipse(0.5 + dx, 0.26, 0.06, 0.17, white)
        c.ellipse(0.5 + dx, 0.27, 0.03, 0.12, pink)
    c.circle(0.5, 0.58, 0.22, white)
    c.circle(0.5, 0.63, 0.03, pink)
    eyes(c, 0.54, 0.09, 0.03)


def frog(c):
    green = (74, 170, 70)
    c.circle(0.34, 0.38, 0.1, green)
    c.circle(0.66, 0.38, 0.1, green)
    c.ellipse(0.5, 0.58, 0.3, 0.2, green)
    for dx in (-0.16, 0.16):
        c.circle(0.5 + dx, 0.37, 0.06, WHITE)
        c.circle(0.5 + dx, 0.37, 0.03, INK)
    c.ellipse(0.5, 0.64, 0.16, 0.03, (40, 100, 40))


def trout(c):
    body, spots = (110, 150, 190), (210, 70, 80)
    c.polygon([(0.72, 0.5), (0.9, 0.34), (0.9, 0.66)], body)
    c.ellipse(0.46, 0.5, 0.3, 0.16, body)
    c.ellipse(0.46, 0.53, 0.26, 0.05, (236, 150, 150))
    for x, y in ((0.36, 0.44), (0.48, 0.42), (0.58, 0.46), (0.44, 0.58)):
        c.circle(x, y, 0.018, spots)
    c.circle(0.26, 0.46, 0.03, WHITE)
    c.circle(0.26, 0.46, 0.016, INK)


def squirrel(c):
    red, light = (196, 88, 40), (240, 190, 140)
    c.ellipse(0.72, 0.42, 0.14, 0.28, red, -0.3)
    c.polygon([(0.3, 0.3), (0.36, 0.18), (0.42, 0.32)], red)
    c.polygon([(0.5, 0.3), (0.56, 0.18), (0.6, 0.32)], red)
    c.circle(0.45, 0.46, 0.16, red)
    c.ellipse(0.45, 0.7, 0.15, 0.16, red)
    c.ellipse(0.45, 0.72, 0.08, 0.11, light)
    c.circle(0.38, 0.44, 0.028, INK)
    c.circle(0.52, 0.44, 0.028, INK)
    c.circle(0.45, 0.52, 0.02, INK)


def wolf(c):
    grey, light = (120, 126, 140), (210, 214, 222)
    c.polygon([(0.26, 0.18), (0.4, 0.36), (0.26, 0.4)], grey)
    c.polygon([(0.74, 0.18), (0.6, 0.36), (0.74, 0.4)], grey)
    c.polygon([(0.22, 0.36), (0.78, 0.36), (0.64, 0.7), (0.5, 0.84), (0.36, 0.7)], grey)
    c.polygon([(0.4, 0.56), (0.6, 0.56), (0.5, 0.84)], light)
    c.circle(0.5, 0.8, 0.04, INK)
    eyes(c, 0.48, 0.11, 0.03, (240, 200, 40))


def cow(c):
    white, patch, nose = (246, 246, 240), (40, 36, 40), (240, 170, 170)
    c.polygon([(0.3, 0.3), (0.18, 0.2), (0.22, 0.32)], (220, 200, 150))
    c.polygon([(0.7, 0.3), (0.82, 0.2), (0.78, 0.32)], (220, 200, 150))
    c.ellipse(0.5, 0.5, 0.24, 0.24, white)
    c.ellipse(0.38, 0.4, 0.1, 0.08, patch)
    c.ellipse(0.5, 0.7, 0.17, 0.1, nose)
    c.circle(0.44, 0.7, 0.025, INK)
    c.circle(0.56, 0.7, 0.025, INK)
    eyes(c, 0.5, 0.1, 0.03)


def sheep(c):
    wool, face = (250, 248, 240), (60, 52, 56)
    for a in range(10):
        t = a / 10 * 2 * math.pi
        c.circle(0.5 + 0.22 * math.cos(t), 0.5 + 0.22 * math.sin(t), 0.09, wool)
    c.circle(0.5, 0.5, 0.22, wool)
    c.ellipse(0.5, 0.56, 0.12, 0.16, face)
    c.circle(0.45, 0.52, 0.022, WHITE)
    c.circle(0.55, 0.52, 0.022, WHITE)


def chamois(c):
    fur, face, horn = (150, 98, 56), (246, 238, 224), (30, 26, 28)
    for side in (-1, 1):
        x = 0.5 + side * 0.07
        c.polygon([(x - 0.015, 0.36), (x - 0.01, 0.14), (x + side * 0.05, 0.1), (x + side * 0.06, 0.13),
                   (x + side * 0.02, 0.16), (x + 0.015, 0.36)], horn)
        c.ellipse(0.5 + side * 0.2, 0.4, 0.09, 0.04, fur, side * 0.5)
    c.ellipse(0.5, 0.56, 0.17, 0.25, fur)
    c.ellipse(0.5, 0.58, 0.12, 0.22, face)
    for side in (-1, 1):
        c.ellipse(0.5 + side * 0.075, 0.55, 0.035, 0.15, INK, side * -0.2)
        c.circle(0.5 + side * 0.075, 0.5, 0.012, WHITE)
    c.circle(0.5, 0.78, 0.03, INK)


def lynx(c):
    fur, light = (206, 160, 96), (244, 226, 196)
    c.polygon([(0.28, 0.16), (0.38, 0.36), (0.24, 0.38)], fur)
    c.polygon([(0.72, 0.16), (0.62, 0.36), (0.76, 0.38)], fur)
    c.polygon([(0.27, 0.2), (0.28, 0.07), (0.3, 0.2)], INK)
    c.polygon([(0.7, 0.2), (0.72, 0.07), (0.73, 0.2)], INK)
    c.circle(0.5, 0.54, 0.24, fur)
    c.polygon([(0.26, 0.6), (0.5, 0.62), (0.3, 0.78)], light)
    c.polygon([(0.74, 0.6), (0.5, 0.62), (0.7, 0.78)], light)
    c.polygon([(0.46, 0.6), (0.54, 0.6), (0.5, 0.65)], (200, 90, 90))
    eyes(c, 0.5, 0.1, 0.03, (90, 140, 60))


ANIMALS = [
    (bear, (250, 220, 160)), (fox, (60, 120, 90)), (owl, (250, 220, 120)), (marmot, (140, 200, 120)),
    (ibex, (150, 200, 240)), (eagle, (120, 170, 230)), (deer, (90, 150, 80)), (rabbit, (120, 110, 190)),
    (frog, (250, 200, 80)), (trout, (40, 80, 130)), (squirrel, (100, 160, 70)), (wolf, (60, 60, 100)),
    (cow, (120, 190, 100)), (sheep, (90, 160, 200)), (chamois, (230, 210, 150)), (lynx, (60, 110, 110)),
]


def sticker(index):
    draw, background = ANIMALS[index]
    c = Canvas(STICKER_SIZE, background)
    draw(c)
    number(c, f"{index + 1:02d}", 0.08, 0.08, 0.022, WHITE)
    c.rounded_frame(0.01, 0.035, 0.07, WHITE)
    return c.png()


def cover():
    c = Canvas(COVER_SIZE, (120, 180, 235))
    c.circle(0.78, 0.2, 0.09, (255, 214, 90))
    for (x, top, half, rock) in ((0.28, 0.28, 0.34, (96, 110, 136)), (0.7, 0.36, 0.36, (80, 94, 120)),
                                 (0.5, 0.44, 0.3, (110, 124, 150))):
        c.polygon([(x - half, 0.86), (x, top), (x + half, 0.86)], rock)
        snow = 0.12
        c.polygon([(x - half * snow / (0.86 - top) * 0.9, top + snow * 0.9), (x, top),
                   (x + half * snow / (0.86 - top) * 0.9, top + snow * 0.9)], WHITE)
    c.rect(0, 0.78, 1, 1, (96, 170, 80))
    # Four small stickers along the meadow, a foretaste of the collection.
    for i, colour in enumerate(((250, 220, 160), (232, 110, 32), (110, 84, 140), (74, 170, 70))):
        x = 0.14 + i * 0.2
        c.rect(x, 0.82, x + 0.14, 0.96, WHITE)
        c.rect(x + 0.015, 0.835, x + 0.125, 0.945, colour)
    c.rounded_frame(0.0, 0.03, 0.04, (250, 214, 80))
    return c.png()


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "samples" / "wall_flick"
    (out / "stickers").mkdir(parents=True, exist_ok=True)
    (out / "cover.png").write_bytes(cover())
    for i in range(len(ANIMALS)):
        (out / "stickers" / f"{i + 1:02d}.png").write_bytes(sticker(i))


if __name__ == "__main__":
    main()
