#!/usr/bin/python3
"""How much of the photo's texture a fill keeps, by the depth inside the hole (measuring only).

usage: texture_depth.py WORK_DIR KIND METHOD... [--images A,B,...] [--flat 2.0]

Reads what measure.py left in WORK_DIR/<image>/ for every image (or those named): the original
(image.png), the hole mask (KIND.png) and each method's result (KIND-METHOD.png). Hole pixels fall
in bins by their Euclidean distance to the nearest known pixel. Per bin and method, over all
images: the median local standard deviation (7 x 7, grey levels) of the result beside that of the
original at the same pixels (their ratio is the texture kept: below 1 the fill is flatter than the
photo), and the share of pixels whose result is flat (local deviation below --flat) beside the
share where the original is. A fill made of pale flat shards shows a flat share far above the
original's in the deep bins.
"""
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import option  # noqa: E402

BINS = ((0, 5), (5, 20), (20, 60), (60, 200), (200, 10 ** 6))


def local_std(image):
    grey = image.astype(np.float64).mean(2)
    mean = cv2.blur(grey, (7, 7), borderType=cv2.BORDER_REFLECT)
    square = cv2.blur(grey * grey, (7, 7), borderType=cv2.BORDER_REFLECT)
    return np.sqrt(np.maximum(square - mean * mean, 0))


def main(argv):
    argv = list(argv)
    images = option(argv, "--images", None)
    flat = float(option(argv, "--flat", "2.0"))
    if len(argv) < 4:
        print(__doc__)
        return 2
    work, kind, methods = argv[1], argv[2], argv[3:]
    names = images.split(",") if images else sorted(
        d for d in os.listdir(work) if os.path.exists(f"{work}/{d}/{kind}.png"))
    truth = {b: [] for b in BINS}
    fills = {(m, b): [] for m in methods for b in BINS}
    for name in names:
        folder = f"{work}/{name}"
        original = cv2.imread(f"{folder}/image.png")
        hole = cv2.imread(f"{folder}/{kind}.png", cv2.IMREAD_GRAYSCALE)
        if original is None or hole is None:
            continue
        hole = hole > 0
        depth = cv2.distanceTransform(hole.astype(np.uint8), cv2.DIST_L2, 5)
        own = local_std(original)
        results = {}
        for m in methods:
            result = cv2.imread(f"{folder}/{kind}-{m}.png")
            if result is not None and result.shape == original.shape:
                results[m] = local_std(result)
        if len(results) != len(methods):
            continue  # compare the methods on the same pixels only
        for b in BINS:
            where = hole & (depth >= b[0]) & (depth < b[1])
            if not where.any():
                continue
            truth[b].append(own[where])
            for m in methods:
                fills[(m, b)].append(results[m][where])
    print(f"| depth px | n | original std | original flat | " + " | ".join(
        f"{m} std | {m} kept | {m} flat" for m in methods) + " |")
    print("|---|---|---|---|" + "---|---|---|" * len(methods))
    for b in BINS:
        if not truth[b]:
            continue
        t = np.concatenate(truth[b])
        cells = [f"{b[0]}-{b[1] if b[1] < 10 ** 6 else 'more'}", str(t.size), f"{np.median(t):.2f}",
                 f"{(t < flat).mean():.2f}"]
        for m in methods:
            f = np.concatenate(fills[(m, b)])
            cells += [f"{np.median(f):.2f}", f"{np.median(f) / max(np.median(t), 1e-9):.2f}",
                      f"{(f < flat).mean():.2f}"]
        print("| " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
