#!/usr/bin/env python3
"""Writes the application icon Pentimore_<n>x<n>.png in eight sizes.

A developer tool: the PNGs it writes are committed; run it again after changing the drawing
(python3 app/resources/make_icons.py). The picture is computed here pixel by pixel (a rounded
tile, a stroke being painted over, a healed spot), 4x4 supersampled; nothing comes from elsewhere.
"""
import math
import os
import struct
import sys
import zlib

# The folder written into: this one, or the one given after --out.
HERE = (sys.argv[sys.argv.index("--out") + 1] if "--out" in sys.argv
        else os.path.dirname(os.path.abspath(__file__)))
SIZES = [16, 24, 32, 48, 64, 96, 128, 256]
SUB = 4


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def sample(x, y):
    """Colour (r, g, b, a) in 0..1 at a point of the unit square."""
    # rounded tile
    r = 0.2
    dx = max(abs(x - 0.5) - (0.5 - r) + 0.02, 0.0)
    dy = max(abs(y - 0.5) - (0.5 - r) + 0.02, 0.0)
    if dx * dx + dy * dy > r * r:
        return (0.0, 0.0, 0.0, 0.0)
    colour = mix((0.10, 0.38, 0.50), (0.05, 0.14, 0.30), (x + y) / 2)
    # the brush stroke: a thick arc
    cx, cy, radius, width = 0.5, 0.78, 0.42, 0.075
    d = abs(math.hypot(x - cx, y - cy) - radius)
    if d < width and y < 0.62:
        colour = mix(colour, (0.98, 0.80, 0.35), 1.0)
    # the healed spot
    if math.hypot(x - 0.64, y - 0.64) < 0.12:
        colour = (0.95, 0.95, 0.97)
    if math.hypot(x - 0.64, y - 0.64) < 0.07:
        colour = (0.55, 0.80, 0.88)
    return colour + (1.0,)


def render(n):
    rows = []
    for py in range(n):
        row = bytearray([0])
        for px in range(n):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    c = sample((px + (sx + 0.5) / SUB) / n, (py + (sy + 0.5) / SUB) / n)
                    for i in range(3):
                        acc[i] += c[i] * c[3]
                    acc[3] += c[3]
            a = acc[3] / (SUB * SUB)
            rgb = [acc[i] / acc[3] if acc[3] else 0.0 for i in range(3)]
            row += bytes(int(round(v * 255)) for v in rgb) + bytes([int(round(a * 255))])
        rows.append(bytes(row))
    return b"".join(rows)


def png(n, pixels):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for n in SIZES:
        with open(os.path.join(HERE, "icons", "Pentimore_%dx%d.png" % (n, n)), "wb") as f:
            f.write(png(n, render(n)))


if __name__ == "__main__":
    main()
