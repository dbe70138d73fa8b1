#!/usr/bin/env python3
"""Pixel checks of the user's-road test, on binary PPM files (ImageMagick writes them).

  road_checks.py changed A.ppm B.ppm X Y
      A and B have one size; within 60 pixels of (X, Y) they differ clearly (mean absolute
      difference per sample at least 2), and outside 120 pixels of it they agree within JPEG
      noise (mean at most 3).
  road_checks.py rebuilt A.ppm B.ppm X Y R FAR
      A and B have one size; within R pixels of (X, Y) they differ clearly (mean at least 2),
      and beyond FAR pixels of it they are identical (lossless files of one decoding).
"""
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from check_pixels import read_ppm  # noqa: E402


def changed(a_path, b_path, cx, cy):
    w, h, a = read_ppm(a_path)
    bw, bh, b = read_ppm(b_path)
    if (w, h) != (bw, bh):
        print(f"sizes differ: {w}x{h} against {bw}x{bh}")
        return 1
    near = [0, 0]
    far = [0, 0]
    for y in range(0, h, 2):
        row = y * w * 3
        for x in range(0, w, 2):
            i = row + x * 3
            d = abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2])
            dx, dy = abs(x - cx), abs(y - cy)
            if dx <= 60 and dy <= 60:
                near[0] += d
                near[1] += 3
            elif dx > 120 or dy > 120:
                far[0] += d
                far[1] += 3
    mn, mf = near[0] / max(near[1], 1), far[0] / max(far[1], 1)
    print(f"near ({cx}, {cy}): mean difference {mn:.2f}; elsewhere {mf:.2f}")
    return 0 if mn >= 2 and mf <= 3 else 1


def rebuilt(a_path, b_path, cx, cy, r, far):
    w, h, a = read_ppm(a_path)
    bw, bh, b = read_ppm(b_path)
    if (w, h) != (bw, bh):
        print(f"sizes differ: {w}x{h} against {bw}x{bh}")
        return 1
    near = [0, 0]
    far_changed = 0
    box = [w, h, -1, -1]
    for y in range(h):
        row = y * w * 3
        for x in range(w):
            i = row + x * 3
            d = abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2])
            dx, dy = abs(x - cx), abs(y - cy)
            if dx <= r and dy <= r:
                near[0] += d
                near[1] += 3
            elif dx > far or dy > far:
                far_changed += d != 0
            if d:
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    mn = near[0] / max(near[1], 1)
    print(f"near ({cx}, {cy}): mean difference {mn:.2f}; {far_changed} pixels changed far from it; "
          f"changes within {box}")
    return 0 if mn >= 2 and far_changed == 0 else 1


if __name__ == "__main__":
    if sys.argv[1] == "rebuilt":
        sys.exit(rebuilt(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
                         int(sys.argv[7])))
    sys.exit(changed(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])))
