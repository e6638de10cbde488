#!/usr/bin/env python3
"""Draws the pictures the tool reads at start-up into imgs/:

  toggle_switch_off.png, toggle_switch_on.png  the autosave toggles of the terminal
  Drivon.png                                   the product picture of the main window

Plain Python 3, no packages: shapes are rasterised at four times the size and averaged down,
and the PNG files are written with zlib. Run from the repository's root folder:

    python3 scripts/draw-images.py
"""

import os
import struct
import zlib

SUPER = 4  # supersampling factor per axis

STEELBLUE = (70, 130, 180)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
LIGHTGREY = (211, 211, 211)
GREEN = (0, 205, 102)
DARK = (40, 48, 60)


class Canvas:
    """An RGBA picture drawn at SUPER times its size."""

    def __init__(self, width, height, background=None):
        self.w, self.h = width, height
        self.sw, self.sh = width * SUPER, height * SUPER
        bg = background + (255,) if background else (0, 0, 0, 0)
        self.px = [list(bg) for _ in range(self.sw * self.sh)]

    def _set(self, x, y, rgb):
        if 0 <= x < self.sw and 0 <= y < self.sh:
            self.px[y * self.sw + x] = [rgb[0], rgb[1], rgb[2], 255]

    def fill(self, inside, rgb, box=None):
        """Colours every sample point for which inside(x, y) holds (x, y in picture pixels)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        for sy in range(max(0, int(y0 * SUPER)), min(self.sh, int(y1 * SUPER) + 1)):
            y = (sy + 0.5) / SUPER
            for sx in range(max(0, int(x0 * SUPER)), min(self.sw, int(x1 * SUPER) + 1)):
                if inside((sx + 0.5) / SUPER, y):
                    self._set(sx, sy, rgb)

    def rounded_rect(self, x0, y0, x1, y1, r, rgb):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.fill(inside, rgb, (x0, y0, x1, y1))

    def circle(self, cx, cy, r, rgb):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgb,
                  (cx - r, cy - r, cx + r, cy + r))

    def polygon(self, points, rgb):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                (xi, yi), (xj, yj) = points[i], points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.fill(inside, rgb, (min(xs), min(ys), max(xs), max(ys)))

    def rgba_rows(self):
        """Averages each SUPER x SUPER block into one pixel (alpha-weighted colour)."""
        rows = []
        n = SUPER * SUPER
        for y in range(self.h):
            row = bytearray([0])  # filter: none
            for x in range(self.w):
                r = g = b = a = 0
                for dy in range(SUPER):
                    base = (y * SUPER + dy) * self.sw + x * SUPER
                    for dx in range(SUPER):
                        p = self.px[base + dx]
                        r += p[0] * p[3]
                        g += p[1] * p[3]
                        b += p[2] * p[3]
                        a += p[3]
                if a:
                    row += bytes((r // a, g // a, b // a, a // n))
                else:
                    row += bytes((0, 0, 0, 0))
            rows.append(bytes(row))
        return rows

    def save(self, path):
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)  # 8-bit RGBA
        data = zlib.compress(b"".join(self.rgba_rows()), 9)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data)
                    + chunk(b"IEND", b""))


# Block letters of our own, 5 columns by 7 rows, for the logo's word.
LETTERS = {
    "D": ["1111.", "1...1", "1...1", "1...1", "1...1", "1...1", "1111."],
    "R": ["1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"],
    "I": ["11111", "..1..", "..1..", "..1..", "..1..", "..1..", "11111"],
    "V": ["1...1", "1...1", "1...1", "1...1", ".1.1.", ".1.1.", "..1.."],
    "O": [".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
    "N": ["1...1", "11..1", "1.1.1", "1.1.1", "1..11", "1...1", "1...1"],
}


def word(canvas, text, x, y, cell, rgb):
    """Writes text in the block letters, each dot a rounded square of `cell` pixels."""
    for ch in text:
        for row, bits in enumerate(LETTERS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    px, py = x + col * cell, y + row * cell
                    canvas.rounded_rect(px, py, px + cell, py + cell, 0, rgb)
        x += 6 * cell


def toggle(on):
    c = Canvas(50, 26)
    c.rounded_rect(1, 1, 49, 25, 12, GREEN if on else LIGHTGREY)
    c.circle(37 if on else 13, 13, 9.5, WHITE)
    c.circle(37 if on else 13, 13, 4, GREEN if on else GREY)
    return c


def logo():
    c = Canvas(300, 90, WHITE)
    # a screwdriver lying across a blue badge
    c.rounded_rect(6, 8, 82, 82, 16, STEELBLUE)
    c.rounded_rect(16, 38, 48, 52, 6, WHITE)           # handle
    c.rounded_rect(46, 42, 66, 48, 2, LIGHTGREY)       # shaft
    c.polygon([(66, 41), (74, 45), (66, 49)], LIGHTGREY)  # tip
    for gx in (22, 29, 36):                             # grip grooves
        c.rounded_rect(gx, 40, gx + 3, 50, 1.5, STEELBLUE)
    word(c, "DRIVON", 100, 26, 5, STEELBLUE)
    c.rounded_rect(100, 70, 274, 73, 1.5, DARK)
    return c


def main():
    os.makedirs("imgs", exist_ok=True)
    toggle(False).save("imgs/toggle_switch_off.png")
    toggle(True).save("imgs/toggle_switch_on.png")
    logo().save("imgs/Drivon.png")


if __name__ == "__main__":
    main()
