#!/usr/bin/python3
"""How often a fill shows the same photo pixels again, read from the fill alone (measuring only).

usage: repeat_trace.py IMAGE MASK FILL... [--depth 24] [--step 3] [--radius 3] [--band 48]
                       [--box x0,y0,x1,y1] [--high-pass]

Needs no engine: every FILL (a picture filled over MASK by any method) is traced against IMAGE.
On a grid of --step px over the hole pixels deeper than --depth (px to the nearest known pixel,
within --box if given), the fill's square of --radius about the pixel is matched (least squared
differences of the green) against every square of IMAGE that holds no hole pixel and lies within
--band px of the hole's bounding box; the centre of the best one is the photo pixel that fill
pixel shows. --high-pass matches the squares less their 9 x 9 mean, for fills that lay a smooth
tone correction over their copies.

Printed per fill: the queries, the photo pixels they trace to, the most queries one photo pixel
takes, the same with each photo pixel's count summed over its 3 x 3 neighbours (a copy blended
over by its neighbours traces to a pixel beside its source), and the share of the queries the ten
most shown photo pixels take. A fill that copies the photo without repeating itself traces each
query to a pixel of its own; a regular repeat of a few marks shows as a few pixels taking many.
Counts scale with 1 / step^2 of the hole's pixels.
"""
import sys

import cv2
import numpy as np

from measure import option


def queries(hole, depth, step, box):
    deep = cv2.distanceTransform(hole.astype(np.uint8), cv2.DIST_L2, 5) > depth
    grid = np.zeros_like(deep)
    grid[::step, ::step] = True
    deep &= grid
    if box:
        inside = np.zeros_like(deep)
        inside[box[1]:box[3], box[0]:box[2]] = True
        deep &= inside
    return np.argwhere(deep)


def candidates(hole, radius, band):
    """The search window (x0, y0) and a mask of the square centres in it that touch no hole pixel."""
    ys, xs = np.nonzero(hole)
    h, w = hole.shape
    x0, y0 = max(0, xs.min() - band), max(0, ys.min() - band)
    x1, y1 = min(w, xs.max() + band + 1), min(h, ys.max() + band + 1)
    side = 2 * radius + 1
    touched = cv2.dilate(hole[y0:y1, x0:x1].astype(np.uint8), np.ones((side, side), np.uint8)) > 0
    return (x0, y0, x1, y1), touched[radius:-radius, radius:-radius]


def green(path, high_pass):
    g = cv2.imread(path)[:, :, 1].astype(np.float32)
    return g - cv2.blur(g, (9, 9)) if high_pass else g


def trace(photo, fill, points, window, touched, radius):
    x0, y0, x1, y1 = window
    area = photo[y0:y1, x0:x1]
    h, w = fill.shape
    count = {}
    for y, x in points:
        if y < radius or x < radius or y + radius >= h or x + radius >= w:
            continue
        cost = cv2.matchTemplate(area, fill[y - radius:y + radius + 1, x - radius:x + radius + 1], cv2.TM_SQDIFF)
        cost[touched] = np.inf
        sy, sx = np.unravel_index(int(np.argmin(cost)), cost.shape)
        key = (int(sx) + x0 + radius, int(sy) + y0 + radius)
        count[key] = count.get(key, 0) + 1
    return count


def summary(count):
    n = sum(count.values())
    plain = sorted(count.values(), reverse=True)
    summed = sorted((sum(count.get((x + u, y + v), 0) for u in (-1, 0, 1) for v in (-1, 0, 1))
                     for x, y in count), reverse=True)
    return (f"queries={n} photo_pixels={len(count)} most_shown={plain[0] if plain else 0} "
            f"most_shown_3x3={summed[0] if summed else 0} top10_share={sum(plain[:10]) / max(1, n):.3f}")


def main(argv):
    argv = list(argv)
    depth = float(option(argv, "--depth", "24"))
    step = int(option(argv, "--step", "3"))
    radius = int(option(argv, "--radius", "3"))
    band = int(option(argv, "--band", "48"))
    box = option(argv, "--box", None)
    box = [int(v) for v in box.split(",")] if box else None
    high_pass = "--high-pass" in argv
    if high_pass:
        argv.remove("--high-pass")
    if len(argv) < 4:
        print(__doc__)
        return 2
    hole = cv2.imread(argv[2], cv2.IMREAD_GRAYSCALE) > 127
    if not hole.any():
        print("the mask holds no hole pixel")
        return 1
    photo = green(argv[1], high_pass)
    points = queries(hole, depth, step, box)
    window, touched = candidates(hole, radius, band)
    for path in argv[3:]:
        print(f"{path}: {summary(trace(photo, green(path, high_pass), points, window, touched, radius))}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
