#!/usr/bin/python3
"""Thin dark strokes and specks that a fill lays over the photo's flat ground (measuring only).

usage: flat_strokes.py IMAGE MASK FILL... [--spread 4] [--median 15] [--darker 10] [--map OUT.png]

Needs no engine. The flat ground is read from IMAGE alone: the hole pixels where the luminance
spreads (standard deviation) less than --spread levels over 11 x 11. Over those, a pixel of a
FILL counts when it lies more than --darker levels below the median of the FILL's own luminance
over --median x --median: a stalk or a dash laid into a sky, a speck in a blurred background.
IMAGE's own count there is close to 0 by its flatness, and IMAGE is printed first as that oracle.
Printed per picture: the flat hole pixels and the count. --map marks the counted pixels of the
last FILL red in a copy of it.
"""
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import option  # noqa: E402


def luminance(bgr):
    bgr = bgr.astype(np.float32)
    return 0.114 * bgr[..., 0] + 0.587 * bgr[..., 1] + 0.299 * bgr[..., 2]


def flat_ground(image, hole, spread):
    lum = luminance(image)
    mean = cv2.blur(lum, (11, 11))
    sd = np.sqrt(np.maximum(cv2.blur(lum * lum, (11, 11)) - mean * mean, 0.0))
    return hole & (sd < spread)


def strokes(fill, flat, median, darker):
    lum = luminance(fill)
    med = cv2.medianBlur(np.clip(lum, 0, 255).astype(np.uint8), median).astype(np.float32)
    return flat & (med - lum > darker)


def main():
    args = sys.argv[1:]
    spread = float(option(args, "--spread", "4"))
    median = int(option(args, "--median", "15")) | 1
    darker = float(option(args, "--darker", "10"))
    out = option(args, "--map", "")
    if len(args) < 2:
        print(__doc__)
        return 1
    image = cv2.imread(args[0])
    hole = cv2.imread(args[1], cv2.IMREAD_GRAYSCALE) > 0
    flat = flat_ground(image, hole, spread)
    counted = None
    for path in [args[0]] + args[2:]:
        counted = strokes(cv2.imread(path), flat, median, darker)
        print(f"{os.path.basename(os.path.dirname(path))}/{os.path.basename(path)}: "
              f"flat={int(flat.sum())} strokes={int(counted.sum())}")
    if out and len(args) > 2:
        marked = cv2.imread(args[-1])
        marked[counted] = (0, 0, 255)
        cv2.imwrite(out, marked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
