#!/usr/bin/env python3
"""Draws the pictures of the dice football sample from samples/dice_football/game_config.json
and collection.json (run scripts/make-dice-sample.py first): one crest per club (logos/, 256 x 256
PNG with transparency), one player sticker per club sticker (stickers/, 512 x 683, in the club's
colours with the player's name and number), the collection cover and the instructions pages.
Files are PNG or JPEG as their names say. Only Python's standard library: zlib writes the PNG
files, and a baseline encoder here the JPEG ones.
"""
import json
import math
import pathlib
import random
import struct
import sys
import zlib

# 5 x 7 capitals and digits, one string of five columns' worth per row.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    " ": ["00000"] * 7,
    ".": ["00000"] * 5 + ["01100", "01100"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
}


def parse_color(text):
    h = text.lstrip("#")
    if len(h) in (3, 4):
        h = "".join(c * 2 for c in h)
    r, g, b = (int(h[i:i + 2], 16) for i in (0, 2, 4))
    return (r, g, b)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def lighter(c, t):
    return mix(c, (255, 255, 255), t)


def darker(c, t):
    return mix(c, (0, 0, 0), t)


def luminance(c):
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]


def contrast(c):
    return (24, 24, 28) if luminance(c) > 150 else (255, 255, 255)


class Canvas:
    """RGBA pixels with shapes filled span by span; span ends are blended by their coverage."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = bytearray(bytes(fill) * (width * height))

    def blend(self, x, y, color, alpha):
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        i = (y * self.width + x) * 4
        a = alpha * (color[3] / 255 if len(color) > 3 else 1)
        da = self.px[i + 3] / 255
        out_a = a + da * (1 - a)
        if out_a <= 0:
            return
        for k in range(3):
            self.px[i + k] = round((color[k] * a + self.px[i + k] * da * (1 - a)) / out_a)
        self.px[i + 3] = round(out_a * 255)

    def span(self, y, x0, x1, color):
        """Fills row y from x0 to x1 (floats)."""
        if y < 0 or y >= self.height or x1 <= x0:
            return
        x0, x1 = max(0.0, x0), min(float(self.width), x1)
        if x1 <= x0:
            return
        a, b = int(math.floor(x0)), int(math.floor(x1))
        if a == b:
            self.blend(a, y, color, x1 - x0)
            return
        self.blend(a, y, color, a + 1 - x0)
        solid = len(color) == 3 or color[3] == 255
        if b > a + 1:
            if solid:
                row = bytes((color[0], color[1], color[2], 255)) * (b - a - 1)
                i = (y * self.width + a + 1) * 4
                self.px[i:i + len(row)] = row
            else:
                for x in range(a + 1, b):
                    self.blend(x, y, color, 1)
        self.blend(b, y, color, x1 - b)

    def polygon(self, points, color):
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.height, int(math.ceil(max(ys))) + 1)):
            yc = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.span(y, xs[i], xs[i + 1], color)

    def ellipse(self, cx, cy, rx, ry, color):
        for y in range(max(0, int(cy - ry)), min(self.height, int(math.ceil(cy + ry)) + 1)):
            d = 1 - ((y + 0.5 - cy) / ry) ** 2
            if d > 0:
                w = rx * math.sqrt(d)
                self.span(y, cx - w, cx + w, color)

    def rounded_rect(self, x0, y0, x1, y1, r, color):
        for y in range(max(0, int(y0)), min(self.height, int(math.ceil(y1)))):
            yc = y + 0.5
            inset = 0.0
            if yc < y0 + r:
                inset = r - math.sqrt(max(0.0, r * r - (y0 + r - yc) ** 2))
            elif yc > y1 - r:
                inset = r - math.sqrt(max(0.0, r * r - (yc - (y1 - r)) ** 2))
            self.span(y, x0 + inset, x1 - inset, color)

    def vertical_gradient(self, x0, y0, x1, y1, top, bottom):
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            self.span(y, x0, x1, mix(top, bottom, (y - y0) / max(1, y1 - y0 - 1)))

    def text(self, s, cx, y, scale, color, shadow=None):
        """Capitals and digits, centred on cx, top at y, each font pixel `scale` wide."""
        s = s.upper()
        width = (len(s) * 6 - 1) * scale
        x = cx - width / 2
        if shadow:
            self._text(s, x + scale * 0.6, y + scale * 0.6, scale, shadow)
        self._text(s, x, y, scale, color)

    def _text(self, s, x, y, scale, color):
        for ch in s:
            glyph = FONT.get(ch, FONT[" "])
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        px = x + col * scale
                        for yy in range(int(y + row * scale), int(y + (row + 1) * scale)):
                            self.span(yy, px, px + scale, color)
            x += 6 * scale

    def paste(self, other, ox, oy):
        for y in range(other.height):
            for x in range(other.width):
                i = (y * other.width + x) * 4
                a = other.px[i + 3]
                if a:
                    self.blend(ox + x, oy + y, tuple(other.px[i:i + 3]), a / 255)

    def png(self):
        raw = b"".join(b"\x00" + bytes(self.px[y * self.width * 4:(y + 1) * self.width * 4])
                       for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---- a baseline JPEG encoder (YCbCr, 4:2:0, the standard tables of baseline JPEG) ----

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
          27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44,
          51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57,
          69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64,
          81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = ([17, 18, 24, 47] + [99] * 4 + [18, 21, 26, 66] + [99] * 4 + [24, 26, 56] + [99] * 5 +
            [47, 66] + [99] * 6 + [99] * 32)
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a"
    "25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a"
    "838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9ca"
    "d2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f1"
    "1718191a262728292a35363738393a434445464748494a535455565758595a636465666768696a7374757677"
    "78797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6"
    "c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))
DCT = [[(math.sqrt(0.5) if u == 0 else 1.0) * 0.5 * math.cos((2 * x + 1) * u * math.pi / 16)
        for x in range(8)] for u in range(8)]


def huffman_codes(table):
    bits, values = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def write(self, value, length):
        self.acc = (self.acc << length) | (value & ((1 << length) - 1))
        self.count += length
        while self.count >= 8:
            self.count -= 8
            byte = (self.acc >> self.count) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.count) - 1

    def flush(self):
        if self.count:
            self.write((1 << (8 - self.count)) - 1, 8 - self.count)


def scaled_table(table, quality):
    scale = 5000 / quality if quality < 50 else 200 - 2 * quality
    return [max(1, min(255, int((q * scale + 50) // 100))) for q in table]


def encode_block(block, quant, dc_codes, ac_codes, previous_dc, writer):
    rows = [[sum(m * v for m, v in zip(DCT[u], block[y * 8:y * 8 + 8])) for u in range(8)]
            for y in range(8)]
    coefficients = [0] * 64
    for v in range(8):
        mv = DCT[v]
        for u in range(8):
            value = sum(mv[y] * rows[y][u] for y in range(8))
            coefficients[v * 8 + u] = int(round(value / quant[v * 8 + u]))
    zz = [coefficients[i] for i in ZIGZAG]

    def emit(codes, symbol, value, size):
        code, length = codes[symbol]
        writer.write(code, length)
        if size:
            writer.write(value if value >= 0 else value + (1 << size) - 1, size)

    diff = zz[0] - previous_dc
    emit(dc_codes, abs(diff).bit_length(), diff, abs(diff).bit_length())
    run = 0
    for value in zz[1:]:
        if value == 0:
            run += 1
            continue
        while run > 15:
            emit(ac_codes, 0xF0, 0, 0)
            run -= 16
        size = abs(value).bit_length()
        emit(ac_codes, (run << 4) | size, value, size)
        run = 0
    if run:
        emit(ac_codes, 0x00, 0, 0)
    return zz[0]


def jpeg(canvas, quality=85):
    w, h = canvas.width, canvas.height
    pw, ph = (w + 15) // 16 * 16, (h + 15) // 16 * 16
    planes = [[0.0] * (pw * ph) for _ in range(3)]
    px = canvas.px
    for y in range(ph):
        sy = min(y, h - 1)
        for x in range(pw):
            i = (sy * w + min(x, w - 1)) * 4
            a = px[i + 3] / 255
            r, g, b = (px[i + k] * a + 255 * (1 - a) for k in range(3))
            j = y * pw + x
            planes[0][j] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][j] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][j] = 0.5 * r - 0.418688 * g - 0.081312 * b
    luma_q, chroma_q = scaled_table(LUMA_Q, quality), scaled_table(CHROMA_Q, quality)
    tables = [huffman_codes(t) for t in (DC_LUMA, AC_LUMA, DC_CHROMA, AC_CHROMA)]
    writer, dc = BitWriter(), [0, 0, 0]
    for my in range(0, ph, 16):
        for mx in range(0, pw, 16):
            for by, bx in ((0, 0), (0, 8), (8, 0), (8, 8)):
                block = [planes[0][(my + by + y) * pw + mx + bx + x] for y in range(8) for x in range(8)]
                dc[0] = encode_block(block, luma_q, tables[0], tables[1], dc[0], writer)
            for c in (1, 2):
                plane = planes[c]
                block = []
                for y in range(8):
                    row = (my + 2 * y) * pw + mx
                    for x in range(8):
                        i = row + 2 * x
                        block.append((plane[i] + plane[i + 1] + plane[i + pw] + plane[i + pw + 1]) / 4)
                dc[c] = encode_block(block, chroma_q, tables[2], tables[3], dc[c], writer)
    writer.flush()

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    out = bytearray(b"\xFF\xD8")
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, b"\x00" + bytes(luma_q[i] for i in ZIGZAG) +
                   b"\x01" + bytes(chroma_q[i] for i in ZIGZAG))
    out += segment(0xC0, struct.pack(">BHHB", 8, h, w, 3) + bytes([1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls_id, (bits, values) in ((0x00, DC_LUMA), (0x10, AC_LUMA), (0x01, DC_CHROMA), (0x11, AC_CHROMA)):
        out += segment(0xC4, bytes([cls_id]) + bytes(bits) + bytes(values))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += writer.out + b"\xFF\xD9"
    return bytes(out)


def encoded(canvas, name):
    """PNG or JPEG, as the file name's extension says."""
    return jpeg(canvas) if name.lower().endswith((".jpg", ".jpeg")) else canvas.png()


def initials(name):
    words = [w for w in name.split() if w[0].isalpha()]
    return "".join(w[0] for w in words[:3]).upper()


def star(cx, cy, r_out, r_in, points=5):
    out = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = -math.pi / 2 + i * math.pi / points
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def shield(x0, y0, x1, y1):
    """A heater shield: straight top, sides curving into a point at the bottom."""
    pts = [(x0, y0), (x1, y0)]
    mid = (x0 + x1) / 2
    straight = y0 + (y1 - y0) * 0.45
    pts.append((x1, straight))
    for i in range(1, 17):
        t = i / 16
        pts.append((x1 - (x1 - mid) * (1 - math.cos(t * math.pi / 2)),
                    straight + (y1 - straight) * math.sin(t * math.pi / 2)))
    for i in range(15, 0, -1):
        t = i / 16
        pts.append((x0 + (mid - x0) * (1 - math.cos(t * math.pi / 2)),
                    straight + (y1 - straight) * math.sin(t * math.pi / 2)))
    pts.append((x0, straight))
    return pts


def crest(name, color, size=256):
    c = Canvas(size, size)
    s = size / 256
    base = parse_color(color)
    ink = contrast(base)
    trim = (245, 200, 60) if luminance(base) < 190 else (40, 40, 46)
    c.polygon(shield(20 * s, 34 * s, 236 * s, 246 * s), trim)
    c.polygon(shield(32 * s, 44 * s, 224 * s, 232 * s), base)
    # A band across the shield in the lighter shade, and the club's initials on it.
    band = lighter(base, 0.35) if luminance(base) < 150 else darker(base, 0.25)
    c.polygon([(32 * s, 112 * s), (224 * s, 112 * s), (224 * s, 156 * s), (32 * s, 156 * s)], band)
    c.text(initials(name), 128 * s, 118 * s, 5 * s, ink, shadow=darker(band, 0.5))
    c.polygon(star(128 * s, 22 * s, 20 * s, 8 * s), trim)
    # A ball under the band.
    c.ellipse(128 * s, 192 * s, 22 * s, 22 * s, (250, 250, 250))
    c.polygon([(128 * s + 9 * s * math.cos(a), 192 * s + 9 * s * math.sin(a))
               for a in [i * 2 * math.pi / 5 - math.pi / 2 for i in range(5)]], (30, 30, 34))
    return c


SKIN = [(241, 194, 160), (224, 172, 130), (198, 134, 92), (141, 85, 54), (96, 60, 40)]
HAIR = [(40, 30, 24), (90, 60, 30), (200, 160, 90), (20, 20, 22), (120, 50, 30)]


def sticker(club, color, progressive, player, logo, width=512, height=683):
    rng = random.Random(progressive)
    number = rng.randint(2, 23)  # the shirt's number
    base = parse_color(color)
    ink = contrast(base)
    c = Canvas(width, height, (255, 255, 255, 255))
    c.rounded_rect(12, 12, width - 12, height - 12, 26, darker(base, 0.55))
    c.vertical_gradient(24, 24, width - 24, height - 140, lighter(base, 0.45), darker(base, 0.25))
    for k in range(4):  # light streaks across the background
        x = 40 + k * 120
        c.polygon([(x, 24), (x + 60, 24), (x - 100, height - 140), (x - 160, height - 140)],
                  (255, 255, 255, 26))
    c.text(str(number), width - 110, 44, 12, (255, 255, 255, 90))

    skin, hair = rng.choice(SKIN), rng.choice(HAIR)
    cx = width / 2
    # Shoulders and shirt in the club's colour with a contrasting collar and the number.
    shirt = base if luminance(base) > 40 else lighter(base, 0.15)
    c.polygon([(cx - 190, height - 140), (cx - 175, 430), (cx - 95, 380), (cx + 95, 380),
               (cx + 175, 430), (cx + 190, height - 140)], shirt)
    c.polygon([(cx - 48, 382), (cx + 48, 382), (cx, 440)], ink)
    c.polygon([(cx - 34, 382), (cx + 34, 382), (cx, 424)], skin)
    c.text(str(number), cx, 455, 9, ink, shadow=darker(shirt, 0.4))
    # Neck, head, ears and hair.
    c.rounded_rect(cx - 30, 320, cx + 30, 392, 12, darker(skin, 0.12))
    c.ellipse(cx - 78, 262, 14, 22, darker(skin, 0.08))
    c.ellipse(cx + 78, 262, 14, 22, darker(skin, 0.08))
    c.ellipse(cx, 255, 80, 98, skin)
    c.ellipse(cx, 190, 84, 48, hair)
    c.polygon([(cx - 84, 190), (cx + 84, 190), (cx + 78, 232), (cx - 78, 232)], hair)
    c.ellipse(cx - 28, 262, 8, 6, (40, 40, 44))
    c.ellipse(cx + 28, 262, 8, 6, (40, 40, 44))
    c.polygon([(cx - 26, 316), (cx + 26, 316), (cx + 16, 326), (cx - 16, 326)], darker(skin, 0.35))

    # The name bar, the crest and the sticker's number.
    c.rounded_rect(24, height - 136, width - 24, height - 24, 18, (250, 250, 248))
    c.rounded_rect(24, height - 136, width - 24, height - 126, 4, base)
    surname = player.split()[-1]
    c.text(surname, cx + 30, height - 112, 6, (28, 28, 32))
    c.text(club, cx + 30, height - 60, 3, darker(base, 0.3))
    c.paste(logo, 36, height - 128)
    return c


def cover(width=512, height=683):
    c = Canvas(width, height, (255, 255, 255, 255))
    c.vertical_gradient(0, 0, width, height, (10, 110, 58), (4, 50, 26))
    for k in range(6):
        c.polygon([(0, 80 + k * 110), (width, 80 + k * 110), (width, 134 + k * 110), (0, 134 + k * 110)],
                  (255, 255, 255, 16))
    c.text("SAMPLE CLUBS", width / 2, 200, 7, (250, 250, 248), shadow=(0, 0, 0, 120))
    c.text("DICE FOOTBALL", width / 2, 290, 5, (245, 200, 60))
    c.ellipse(width / 2, 470, 70, 70, (250, 250, 250))
    return c


INSTRUCTIONS = {
    "en": ("How to play", ["Pick a club you have completed, then an opponent: a friend or the "
                           "computer.", "Swipe to roll the die. Its colour picks each sticker's "
                           "score: the higher score wins the round and a goal.",
                           "Two halves of six rounds: you roll in the first, your opponent in "
                           "the second."]),
    "it": ("Come si gioca", ["Scegli una squadra completa, poi un avversario: un amico o il "
                             "computer.", "Scorri per lanciare il dado. Il colore decide il "
                             "punteggio di ogni figurina: il più alto vince il turno e un gol.",
                             "Due tempi di sei turni: nel primo lanci tu, nel secondo "
                             "l'avversario."]),
    "de": ("So wird gespielt", ["Wähle einen vollständigen Verein und einen Gegner: einen "
                                "Freund oder den Computer.", "Wische, um zu würfeln. Die Farbe "
                                "bestimmt die Punkte jedes Stickers: die höhere Zahl gewinnt "
                                "die Runde und ein Tor.", "Zwei Halbzeiten mit je sechs Runden: "
                                "in der ersten würfelst du, in der zweiten dein Gegner."]),
    "he": ("איך משחקים", ["בחרו קבוצה שהשלמתם, ואז יריב: חבר או המחשב.",
                          "החליקו כדי להטיל את הקובייה. הצבע קובע את הניקוד של כל מדבקה: "
                          "הגבוה מנצח בסיבוב ובשער.",
                          "שתי מחציות של שישה סיבובים: במחצית הראשונה אתם מטילים, "
                          "בשנייה היריב."]),
}


def instructions_page(language):
    title, lines = INSTRUCTIONS[language]
    direction = "rtl" if language == "he" else "ltr"
    items = "\n".join(f"    <li>{line}</li>" for line in lines)
    return (f'<!DOCTYPE html>\n<html lang="{language}" dir="{direction}">\n<head>\n'
            f'  <meta charset="utf-8">\n  <meta name="viewport" content="width=device-width">\n'
            f'  <title>{title}</title>\n</head>\n<body>\n  <h1>{title}</h1>\n  <ol>\n{items}\n'
            f'  </ol>\n</body>\n</html>\n')


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = root / "samples" / "dice_football"
    if len(sys.argv) > 1:
        out = pathlib.Path(sys.argv[1])
    game = json.loads((out / "game_config.json").read_text(encoding="utf-8"))
    collection = json.loads((out / "collection.json").read_text(encoding="utf-8"))
    (out / "logos").mkdir(parents=True, exist_ok=True)
    (out / "stickers").mkdir(parents=True, exist_ok=True)
    (out / "instructions").mkdir(parents=True, exist_ok=True)
    for club in game["clubs"]:
        logo = crest(club["name"], club["color"])
        (out / club["logo"]).write_bytes(logo.png())
        small = crest(club["name"], club["color"], 84)
        for action in club["stickers"]:
            entry = collection["stickers"][action["id"]]
            name = pathlib.PurePosixPath(entry["banner_mid"]).name
            picture = sticker(club["name"], club["color"], int(action["id"]), entry["title"], small)
            (out / "stickers" / name).write_bytes(encoded(picture, name))
    cover_name = pathlib.PurePosixPath(collection["collectionCoverImage"]).name
    (out / cover_name).write_bytes(encoded(cover(), cover_name))
    for language in INSTRUCTIONS:
        (out / "instructions" / f"{language}.html").write_text(instructions_page(language),
                                                              encoding="utf-8")


if __name__ == "__main__":
    main()
