#!/usr/bin/env python3
"""Spot checks of the spot tool's end-to-end test, on binary PPM files (ImageMagick writes them).

  spot_checks.py SAVED.ppm CLEAN.ppm TOOL_RADIUS SPOTS
      SPOTS is a list "x,y,r[,k]" separated by spaces: the painted spots (centre, radius) and
      k = 1 for those that must heal (default 1). The clean photo, before the spots were painted,
      is the oracle. For each spot: the pixels of its disc still far (any sample more than 40)
      from the clean photo, and the PSNR of the tool's disc against it. Outside every tool disc
      (and spot) the saved image must equal the clean photo within 2 (lossless files).
      Prints a line per spot; fails when a spot that must heal keeps a defect pixel or when a
      pixel outside the discs changed.
"""
import math
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from check_pixels import read_ppm  # noqa: E402


def parse(spots):
    out = []
    for s in spots:
        f = [int(v) for v in s.split(",")]
        out.append((f[0], f[1], f[2], f[3] if len(f) > 3 else 1))
    return out


def main():
    saved, clean, tool_r, spots = sys.argv[1], sys.argv[2], int(sys.argv[3]), parse(sys.argv[4].split())
    w, h, a = read_ppm(saved)
    cw, ch, b = read_ppm(clean)
    if (w, h) != (cw, ch):
        print(f"sizes differ: {w}x{h} against {cw}x{ch}")
        return 1
    failed = 0
    for x0, y0, r, must in spots:
        left, err, n = 0, 0.0, 0
        for y in range(max(0, y0 - tool_r), min(h, y0 + tool_r + 1)):
            for x in range(max(0, x0 - tool_r), min(w, x0 + tool_r + 1)):
                d2 = (x - x0) ** 2 + (y - y0) ** 2
                if d2 > tool_r * tool_r:
                    continue
                i = (y * w + x) * 3
                d = [abs(a[i + c] - b[i + c]) for c in range(3)]
                err += sum(v * v for v in d)
                n += 3
                if d2 <= r * r and max(d) > 40:
                    left += 1
        psnr = 99.0 if err == 0 else 10 * math.log10(255 * 255 / (err / n))
        verdict = "ok" if left == 0 else ("FAIL" if must else "kept (known)")
        print(f"spot ({x0}, {y0}) r {r}: {left} defect pixels left, PSNR {psnr:.1f} dB in the tool's disc: {verdict}")
        if left and must:
            failed = 1
    outside, first = 0, None
    for y in range(0, h):
        row = y * w * 3
        for x in range(0, w):
            if any((x - sx) ** 2 + (y - sy) ** 2 <= (max(tool_r, sr) + 1) ** 2 for sx, sy, sr, _ in spots):
                continue
            i = row + x * 3
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 2:
                outside += 1
                first = first or (x, y)
    print(f"{outside} pixels changed outside the tool's discs" + (f", the first at ({first[0]}, {first[1]})" if first else ""))
    return 1 if failed or outside else 0


if __name__ == "__main__":
    sys.exit(main())
