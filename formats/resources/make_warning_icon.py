#!/usr/bin/env python3
# Draws the options pages' warning mark (an amber triangle with a dark exclamation mark) as a
# 16 x 16 RGBA PNG with 4 x 4 supersampling. Our own artwork; run it to rebuild png/Warning.png.
import struct, zlib, os, sys

S, K = 16, 4

def inside_triangle(x, y):
    # apex (8, 1), base from (0.5, 14.5) to (15.5, 14.5)
    if y < 1 or y > 14.5:
        return False
    half = (y - 1) / 13.5 * 7.5
    return abs(x - 8) <= half

def mark(x, y):
    bar = 7.1 <= x <= 8.9 and 4.5 <= y <= 10.0
    dot = (x - 8) ** 2 + (y - 12.2) ** 2 <= 1.0
    return bar or dot

rows = []
for py in range(S):
    row = bytearray([0])
    for px in range(S):
        tri = ex = 0
        for sy in range(K):
            for sx in range(K):
                x, y = px + (sx + 0.5) / K, py + (sy + 0.5) / K
                if inside_triangle(x, y):
                    tri += 1
                    if mark(x, y):
                        ex += 1
        n = K * K
        a = tri / n
        if tri == 0:
            row += bytes(4)
            continue
        f = ex / tri
        r = round(245 * (1 - f) + 40 * f)
        g = round(176 * (1 - f) + 30 * f)
        b = round(30 * (1 - f) + 20 * f)
        row += bytes([r, g, b, round(255 * a)])
    rows.append(bytes(row))

def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", S, S, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
# Into this folder, or the one given after --out.
root = (sys.argv[sys.argv.index("--out") + 1] if "--out" in sys.argv
        else os.path.dirname(os.path.abspath(__file__)))
os.makedirs(os.path.join(root, "png"), exist_ok=True)
out = os.path.join(root, "png", "Warning.png")
with open(out, "wb") as f:
    f.write(png)
