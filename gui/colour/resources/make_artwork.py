#!/usr/bin/env python3
"""Draws the colour widgets' pictures: the eyedropper and pen cursors (and the colour.qrc that lists them).

A developer tool: the files it writes are committed; run it again after changing a drawing here
(python3 gui/colour/resources/make_artwork.py). The pictures are drawn here from simple shapes,
four-by-four supersampled; nothing is taken from elsewhere.
"""
import math
import os
import struct
import sys
import zlib

# The folder written into: this one, or the one given after --out.
HERE = (sys.argv[sys.argv.index("--out") + 1] if "--out" in sys.argv
        else os.path.dirname(os.path.abspath(__file__)))


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def eyedropper(x, y):
    """Colour at a point of the 32 x 32 cursor: a pipette lying left to right, its tip at (2, 15)."""
    tip = segment_distance(x, y, 2.5, 15.5, 9.0, 15.5)
    glass = segment_distance(x, y, 9.0, 15.5, 20.0, 15.5)
    bulb = segment_distance(x, y, 22.0, 15.5, 27.0, 15.5)
    collar = abs(x - 20.5) <= 1.5 and abs(y - 15.5) <= 4.5
    if tip <= 1.0 or glass <= 2.3 or bulb <= 3.6 or collar:
        inner = tip <= 0.3 or glass <= 1.3 or bulb <= 2.6 or (abs(x - 20.5) <= 0.5 and abs(y - 15.5) <= 3.5)
        return (255, 255, 255, 255) if inner else (0, 0, 0, 255)
    return (0, 0, 0, 0)


def pen(x, y):
    """Colour at a point of the 24 x 24 pencil cursor of the curve editor: a pencil from the top
    right down to its tip at (2, 19)."""
    body = segment_distance(x, y, 6.0, 15.5, 19.0, 2.5)
    point = segment_distance(x, y, 2.5, 19.5, 6.0, 15.5)
    if body <= 2.6 or point <= 1.2:
        inner = body <= 1.6 and segment_distance(x, y, 7.0, 14.5, 18.0, 3.5) <= 1.6
        return (255, 255, 255, 255) if inner else (0, 0, 0, 255)
    return (0, 0, 0, 0)


def render(size, shape, samples=4):
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(samples):
                for si in range(samples):
                    c = shape(i + (si + 0.5) / samples, j + (sj + 0.5) / samples)
                    for k in range(3):
                        acc[k] += c[k] * c[3]
                    acc[3] += c[3]
            n = samples * samples
            a = acc[3] / n
            row.append(tuple(int(round(acc[k] / acc[3])) if acc[3] else 0 for k in range(3)) + (int(round(a)),))
        rows.append(row)
    return rows


def main():
    os.makedirs(os.path.join(HERE, "cursors"), exist_ok=True)
    write_png(os.path.join(HERE, "cursors", "EyeDrop_32x32.png"), 32, 32, render(32, eyedropper))
    write_png(os.path.join(HERE, "cursors", "pen_cursor.png"), 24, 24, render(24, pen))
    with open(os.path.join(HERE, "colour.qrc"), "w") as f:
        f.write('<RCC>\n  <qresource prefix="/cursors">\n')
        f.write('    <file alias="EyeDrop_32x32.png">cursors/EyeDrop_32x32.png</file>\n')
        f.write('    <file alias="pen_cursor.png">cursors/pen_cursor.png</file>\n')
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
