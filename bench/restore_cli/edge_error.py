#!/usr/bin/python3
"""Splits the error of filled holes by the distance to the known area (measuring only).

usage: edge_error.py WORK_DIR KIND METHOD... [--images A,B,...]

Reads what measure.py left in WORK_DIR/<image>/ for every image (or those named): the original
(image.png), the hole mask (KIND.png) and each method's result (KIND-METHOD.png). Hole pixels fall
in bins by their chessboard distance to the nearest known pixel (1 is the first row inside the
hole); known pixels within 3 px of the hole form the ring, which a method should leave alone.
Per bin and method: the pixel count and the mean squared error (8-bit levels, channels averaged),
summed over the images; for the ring also the share of pixels changed.

The noise line estimates the fine noise of the known pixels next to the hole, sigma^2, from each
pixel's difference to the mean of its 8 neighbours (variance 9/8 sigma^2 for white noise over a
smooth picture). A pixel copied from elsewhere carries its own noise: its error is about 2 sigma^2
plus whatever structure it misses, where an estimate that averages several sources comes near
sigma^2.
"""
import os
import sys

import cv2
import numpy as np

BINS = ((1, 1), (2, 2), (3, 3), (4, 6), (7, 10 ** 6))


def main(argv):
    images = None
    if "--images" in argv:
        i = argv.index("--images")
        images = argv[i + 1].split(",")
        argv = argv[:i] + argv[i + 2:]
    if len(argv) < 4:
        print(__doc__)
        return 2
    work, kind, methods = argv[1], argv[2], argv[3:]
    names = images or sorted(d for d in os.listdir(work) if os.path.exists(f"{work}/{d}/{kind}.png"))
    sums = {}
    noise = [0.0, 0]
    for name in names:
        folder = f"{work}/{name}"
        original = cv2.imread(f"{folder}/image.png")
        if original is None:
            continue
        original = original.astype(np.float64)
        hole = cv2.imread(f"{folder}/{kind}.png", cv2.IMREAD_GRAYSCALE) > 0
        kernel = np.ones((3, 3), np.uint8)
        # Chessboard distance to the known area inside the hole, to the hole outside it.
        inside = cv2.distanceTransform(hole.astype(np.uint8), cv2.DIST_C, 3)
        outside = cv2.distanceTransform((~hole).astype(np.uint8), cv2.DIST_C, 3)
        ring = ~hole & (outside <= 3)
        near = ~hole & (outside <= 6) & (cv2.dilate(hole.astype(np.uint8), kernel) == 0)
        mean8 = (cv2.blur(original, (3, 3), borderType=cv2.BORDER_REFLECT) * 9 - original) / 8
        noise[0] += float((((original - mean8) ** 2).sum(2) / 3)[near].sum() * 8 / 9)
        noise[1] += int(near.sum())
        for m in methods:
            result = cv2.imread(f"{folder}/{kind}-{m}.png")
            if result is None:
                continue
            error = ((result.astype(np.float64) - original) ** 2).sum(2) / 3
            for lo, hi in BINS:
                sel = hole & (inside >= lo) & (inside <= hi)
                s = sums.setdefault((m, lo), [0.0, 0, 0])
                s[0] += float(error[sel].sum())
                s[1] += int(sel.sum())
            s = sums.setdefault((m, "ring"), [0.0, 0, 0])
            s[0] += float(error[ring].sum())
            s[1] += int(ring.sum())
            s[2] += int((error[ring] > 0).sum())
    print(f"{kind}, {len(names)} images; noise sigma^2 next to the hole = {noise[0] / max(1, noise[1]):.1f}")
    for lo, hi in BINS:
        label = f"{lo}" if lo == hi else (f"{lo}-{hi}" if hi < 10 ** 6 else f">={lo}")
        row = f"  depth {label:5s}"
        for m in methods:
            e, n, _ = sums.get((m, lo), [0.0, 0, 0])
            row += f"  {m} n={n:7d} mse={e / max(1, n):7.1f}"
        print(row)
    row = "  ring 1-3 "
    for m in methods:
        e, n, changed = sums.get((m, "ring"), [0.0, 0, 0])
        row += f"  {m} n={n:7d} mse={e / max(1, n):7.1f} changed={changed / max(1, n):.3f}"
    print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
