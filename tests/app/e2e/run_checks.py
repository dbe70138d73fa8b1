#!/usr/bin/env python3
"""Pixel checks of the interrupted retouch run's end-to-end test, on binary PPM files.

  run_checks.py equal A.ppm B.ppm WHAT
      A holds exactly B's pixels (WHAT names them in the message).
  run_checks.py marked RESULT.ppm ORIGINAL.ppm RADIUS SEGMENTS
      SEGMENTS is a list "x0,y0,x1,y1" separated by spaces: the strokes of the marks, in image
      pixels. RESULT differs from ORIGINAL in at least a tenth of the marked area and nowhere
      farther than RADIUS from a stroke.
"""
import math
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from check_pixels import read_pair  # noqa: E402


def equal(a_path, b_path, what):
    print(f"{what}:")
    pair = read_pair(a_path, b_path)
    if not pair:
        return 1
    aw, ah, a, b = pair
    if a == b:
        print(f"  all {aw * ah} pixels equal")
        return 0
    rows = [y for y in range(ah) if a[y * aw * 3:(y + 1) * aw * 3] != b[y * aw * 3:(y + 1) * aw * 3]]
    print(f"  {len(rows)} rows differ, from row {rows[0]} to {rows[-1]}")
    return 1


def interval(a, b, lo, hi):
    """x with lo <= a * x + b <= hi, as (first, last), or None."""
    if a == 0:
        return (-math.inf, math.inf) if lo <= b <= hi else None
    u, v = (lo - b) / a, (hi - b) / a
    return (min(u, v), max(u, v))


def row_spans(y, segments, radius):
    """The x ranges of row y within radius of a segment: the capsule around each segment is
    convex, so its cut by the row is one range, the union of the cuts of its two end discs and
    of the band between them."""
    spans = []
    for x0, y0, x1, y1 in segments:
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        pieces = []
        for ex, ey in ((x0, y0), (x1, y1)):
            if abs(y - ey) <= radius:
                half = math.sqrt(radius * radius - (y - ey) ** 2)
                pieces.append((ex - half, ex + half))
        if length > 0:
            # the perpendicular distance within radius, the projection within the segment
            across = interval(dy, -dx * (y - y0) - dy * x0, -radius * length, radius * length)
            along = interval(dx, dy * (y - y0) - dx * x0, 0.0, length * length)
            if across and along and max(across[0], along[0]) <= min(across[1], along[1]):
                pieces.append((max(across[0], along[0]), min(across[1], along[1])))
        if pieces:
            lo = math.ceil(min(p[0] for p in pieces))
            hi = math.floor(max(p[1] for p in pieces))
            if lo <= hi:
                spans.append((lo, hi))
    return spans


def marked(result_path, original_path, radius, segments):
    pair = read_pair(result_path, original_path)
    if not pair:
        return 1
    w, h, r, o = pair
    inside, area, outside_rows = 0, 0, []
    for y in range(h):
        row = y * w * 3
        allowed = [(max(0, lo), min(w - 1, hi)) for lo, hi in row_spans(y, segments, radius) if hi >= 0 and lo < w]
        allowed.sort()
        x = 0
        for lo, hi in allowed:
            if lo > x and r[row + x * 3:row + lo * 3] != o[row + x * 3:row + lo * 3]:
                outside_rows.append(y)
            x = max(x, hi + 1)
        if x < w and r[row + x * 3:row + w * 3] != o[row + x * 3:row + w * 3]:
            outside_rows.append(y)
        for lo, hi in allowed:
            for i in range(row + lo * 3, row + (hi + 1) * 3, 3):
                area += 1
                inside += r[i:i + 3] != o[i:i + 3]
    print(f"marked run: {inside} of {area} pixels near the strokes changed, "
          f"{len(set(outside_rows))} rows changed farther than {radius} from them")
    return 0 if not outside_rows and inside * 10 >= area else 1


if __name__ == "__main__":
    if sys.argv[1] == "equal":
        sys.exit(equal(sys.argv[2], sys.argv[3], sys.argv[4]))
    segments = [tuple(float(v) for v in s.split(",")) for s in sys.argv[5].split()]
    sys.exit(marked(sys.argv[2], sys.argv[3], float(sys.argv[4]), segments))
