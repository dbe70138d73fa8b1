#!/usr/bin/env python3
"""Writes the cursors of the view tools (32 x 32 PNGs under cursors/).

A developer tool: the PNGs it writes are committed; run it again after changing the drawing
(python3 view/resources/make_cursors.py). Every picture is computed here from distances to a few
segments and circles (black strokes with a white rim, 4x4 supersampled); nothing comes from
elsewhere.
"""
import math
import os
import struct
import sys
import zlib

# The folder written into: this one, or the one given after --out.
HERE = (sys.argv[sys.argv.index("--out") + 1] if "--out" in sys.argv
        else os.path.dirname(os.path.abspath(__file__)))
N = 32
SUB = 4


def seg(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy or 1.0)))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def ring(px, py, cx, cy, r):
    return abs(math.hypot(px - cx, py - cy) - r)


def magnifier(sign):
    def strokes(x, y):
        d = [(ring(x, y, 12, 12, 8), 1.2), (seg(x, y, 18, 18, 28, 28), 2.0)]
        if sign:
            d.append((seg(x, y, 8, 12, 16, 12), 1.0))
        if sign == "+":
            d.append((seg(x, y, 12, 8, 12, 16), 1.0))
        return d
    return strokes


def hand(closed):
    def strokes(x, y):
        d = [(seg(x, y, 11, 21, 21, 21), 5.0)]  # palm
        tips = [(9, 15), (13, 14), (17, 14), (21, 15)] if closed else [(8, 6), (12.5, 4), (17, 4.5), (21.5, 7)]
        for bx, (tx, ty) in zip((9, 13, 17, 21), tips):
            d.append((seg(x, y, bx, 18, tx, ty), 1.7))
        d.append((seg(x, y, 8, 22, 4, 17 if not closed else 20), 1.7))  # thumb
        return d
    return strokes


def dropper(sign):
    def strokes(x, y):
        d = [(seg(x, y, 3, 15, 14, 10), 1.6), (seg(x, y, 14, 10, 20, 7), 3.0), (seg(x, y, 17, 4, 23, 10), 1.4)]
        if sign:
            d.append((seg(x, y, 22, 22, 30, 22), 1.0))
        if sign == "+":
            d.append((seg(x, y, 26, 18, 26, 26), 1.0))
        return d
    return strokes


def render(strokes):
    rows = []
    for py in range(N):
        row = bytearray([0])
        for px in range(N):
            black = white = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x, y = px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB
                    parts = strokes(x, y)
                    if any(dist <= w for dist, w in parts):
                        black += 1
                    elif any(dist <= w + 1.2 for dist, w in parts):
                        white += 1
            a = (black + white) / (SUB * SUB)
            grey = white / (black + white) if black + white else 0.0
            v = int(round(grey * 255))
            row += bytes([v, v, v, int(round(a * 255))])
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


PICTURES = {
    "ZoomNone.png": magnifier(None),
    "ZoomIn.png": magnifier("+"),
    "ZoomOut.png": magnifier("-"),
    "HandOpen.png": hand(False),
    "HandClose.png": hand(True),
    "EyeDropAdd_32x32.png": dropper("+"),
    "EyeDropSub_32x32.png": dropper("-"),
}


def main():
    os.makedirs(os.path.join(HERE, "cursors"), exist_ok=True)
    for name, strokes in PICTURES.items():
        with open(os.path.join(HERE, "cursors", name), "wb") as f:
            f.write(png(render(strokes)))


if __name__ == "__main__":
    main()
