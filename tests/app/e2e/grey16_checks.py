#!/usr/bin/env python3
"""16-bit grey pictures for the spot tool's end-to-end test, on binary PGM files (ImageMagick
converts them to and from PNG).

  grey16_checks.py make CLEAN8.pgm SPOTS8.pgm CLEAN16.pgm SPOTS16.pgm
      The clean photo's grey in 16 bits with a fine pattern in the low byte, and the same with the
      spots painted on it (where the 8-bit spots picture differs from the clean one).
  grey16_checks.py check SAVED16.pgm SPOTS16.pgm TOOL_RADIUS SPOTS
      Outside every tool square (the tool heals the square of its size around the click) the saved
      picture equals the one the tool was used on exactly; the samples the tool changed are not
      mostly on the 8-bit steps (multiples of 257).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from check_pixels import read_header  # noqa: E402


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = read_header(data)
    if fields[0] != b"P5":
        raise SystemExit(f"{path}: not a binary PGM")
    w, h, top = int(fields[1]), int(fields[2]), int(fields[3])
    n = w * h
    if top > 255:
        return w, h, top, list(struct.unpack(f">{n}H", data[pos:pos + 2 * n]))
    return w, h, top, list(data[pos:pos + n])


def write_pgm16(path, w, h, samples):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n65535\n" % (w, h))
        f.write(struct.pack(f">{w * h}H", *samples))


def make(clean8, spots8, clean16, spots16):
    w, h, _, a = read_pgm(clean8)
    _, _, _, b = read_pgm(spots8)
    clean = [a[i] * 256 + ((i % w) * 37 + (i // w) * 11) % 251 for i in range(w * h)]
    spots = [40 * 257 if a[i] != b[i] else clean[i] for i in range(w * h)]
    write_pgm16(clean16, w, h, clean)
    write_pgm16(spots16, w, h, spots)
    return 0


def check(saved, spots16, tool_r, spots):
    w, h, top, s = read_pgm(saved)
    cw, ch, _, c = read_pgm(spots16)
    if (w, h) != (cw, ch) or top != 65535:
        print(f"saved {w}x{h} of top {top}, against {cw}x{ch} of 65535")
        return 1
    centres = [tuple(int(v) for v in spot.split(",")[:2]) for spot in spots]

    def allowed(x, y):
        return any(abs(x - x0) <= tool_r and abs(y - y0) <= tool_r for x0, y0 in centres)

    outside = steps = n = 0
    where = set()
    for i in range(w * h):
        if s[i] == c[i]:
            continue
        x, y = i % w, i // w
        if not allowed(x, y):
            outside += 1
            where.add((x // 50 * 50, y // 50 * 50))
            continue
        n += 1
        steps += s[i] % 257 == 0
    print(f"{outside} samples changed outside the squares; {steps} of {n} changed samples on 8-bit steps")
    if where:
        print("outside changes in the 50-pixel cells at " + " ".join(f"{x},{y}" for x, y in sorted(where)[:10]))
    return 1 if outside or n == 0 or steps * 2 >= n else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        sys.exit(make(*sys.argv[2:6]))
    sys.exit(check(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5].split()))
