#!/usr/bin/env python3
"""Checks of the line tool's end-to-end test, on binary PPM files (ImageMagick writes them).

  line_checks.py SAVED.ppm CLEAN.ppm X0 X1 Y HALF
      The light line was drawn on row Y from X0 to X1 and marked HALF rows either side of it; the
      clean photo, before the line was drawn, is the oracle. Over the mark: the mean difference
      to the photo, and its worst stretch of 10 columns (a tone carried along the line over a
      blade it crosses shows there, also when the mean is small). Beyond the line's reach the
      saved image must equal the clean photo within 2 (lossless files).
"""
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from check_pixels import read_ppm  # noqa: E402

MEAN_LIMIT = 3.0
STRETCH_LIMIT = 8.0
REACH = 24


def main():
    saved, clean = sys.argv[1], sys.argv[2]
    x0, x1, y0, half = (int(v) for v in sys.argv[3:7])
    w, h, a = read_ppm(saved)
    cw, ch, b = read_ppm(clean)
    if (w, h) != (cw, ch):
        print(f"sizes differ: {w}x{h} against {cw}x{ch}")
        return 1

    def diff(x, y):
        i = (y * w + x) * 3
        return sum(abs(a[i + c] - b[i + c]) for c in range(3)) / 3.0

    rows = range(y0 - half, y0 + half + 1)
    total, count, worst, worst_at = 0.0, 0, 0.0, x0
    for s in range(x0, x1 - 9, 10):
        stretch = sum(diff(x, y) for x in range(s, s + 10) for y in rows)
        total += stretch
        count += 10 * len(rows)
        if stretch / (10 * len(rows)) > worst:
            worst, worst_at = stretch / (10 * len(rows)), s
    mean = total / count
    print(f"under the mark: mean difference {mean:.2f}, worst 10 columns {worst:.2f} from x {worst_at}")
    changed = [(x, y) for y in range(h) for x in range(w)
               if (abs(y - y0) > REACH or x < x0 - REACH or x > x1 + REACH) and diff(x, y) > 2]
    if changed:
        print(f"{len(changed)} pixels beyond the line's reach changed, the first at {changed[0]}")
    return 0 if mean < MEAN_LIMIT and worst < STRETCH_LIMIT and not changed else 1


if __name__ == "__main__":
    sys.exit(main())
