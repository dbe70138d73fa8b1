#!/usr/bin/python3
"""How much of a fill's edge energy runs along the fill's own direction (measuring only).

usage: radial_seams.py WORK_DIR KIND METHOD... [--images A,B,...] [--min-depth 3] [--sigma 1.5]

Reads what measure.py left in WORK_DIR/<image>/ for every image (or those named): the original
(image.png), the hole mask (KIND.png) and each method's result (KIND-METHOD.png). A fill that grows
inwards from the hole's edge copies along the normal of its fronts, the gradient of the distance
to the hole's edge: sectors of copies that meet along that direction leave radial seams, and
copies pulled along it leave streaks. Both are edges that run along the normal, so the image
gradient lies along the fronts' tangent. Per method and image, over the hole pixels at least
--min-depth px from the edge (luminance smoothed with --sigma):
  radial   mean of (grad I . t)^2 of the result over that of the original (t the fronts' tangent);
  front    the same along the normal n (edges that follow the fronts: concentric shells);
  share    radial energy over radial plus front energy of the result beside the original's.
A radial ratio well above the front ratio (share above the original's) is the mark of wedges and
streaks; 1.0 for both is the photo's own structure. Medians over the images close the table.
"""

import os
import statistics
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import option  # noqa: E402


def fronts(mask, sigma):
    """Unit normal (nx, ny) of the fronts: the smoothed gradient of the distance to the edge."""
    depth = cv2.distanceTransform(mask.astype(np.uint8), cv2.DIST_L2, 5)
    smooth = cv2.GaussianBlur(depth, (0, 0), max(sigma, 2.0))
    gx = cv2.Sobel(smooth, cv2.CV_32F, 1, 0, ksize=3)
    gy = cv2.Sobel(smooth, cv2.CV_32F, 0, 1, ksize=3)
    norm = np.sqrt(gx * gx + gy * gy) + 1e-6
    return depth, gx / norm, gy / norm


def energies(path, nx, ny, inside, sigma):
    grey = cv2.cvtColor(cv2.imread(path, cv2.IMREAD_COLOR), cv2.COLOR_BGR2GRAY).astype(np.float32)
    grey = cv2.GaussianBlur(grey, (0, 0), sigma)
    gx = cv2.Sobel(grey, cv2.CV_32F, 1, 0, ksize=3) / 8.0
    gy = cv2.Sobel(grey, cv2.CV_32F, 0, 1, ksize=3) / 8.0
    along = gx * nx + gy * ny      # across the fronts: edges that follow the fronts
    tangent = -gx * ny + gy * nx   # along the fronts: edges that run along the normal
    return float((tangent[inside] ** 2).mean()), float((along[inside] ** 2).mean())


def main():
    args = sys.argv[1:]
    names = option(args, "--images", None)
    min_depth = float(option(args, "--min-depth", "3"))
    sigma = float(option(args, "--sigma", "1.5"))
    if len(args) < 3:
        print(__doc__)
        return 1
    work, kind, methods = args[0], args[1], args[2:]
    images = names.split(",") if names else sorted(
        d for d in os.listdir(work) if os.path.exists(os.path.join(work, d, kind + ".png")))
    table = {m: [] for m in methods}
    print(f"{'image':<14} {'method':<12} {'radial':>7} {'front':>7} {'share':>6} {'(orig)':>6}")
    for image in images:
        folder = os.path.join(work, image)
        mask = cv2.imread(os.path.join(folder, kind + ".png"), cv2.IMREAD_GRAYSCALE) > 0
        depth, nx, ny = fronts(mask, sigma)
        inside = mask & (depth >= min_depth)
        if not inside.any():
            continue
        ot, oa = energies(os.path.join(folder, "image.png"), nx, ny, inside, sigma)
        for m in methods:
            path = os.path.join(folder, f"{kind}-{m}.png")
            if not os.path.exists(path):
                continue
            t, a = energies(path, nx, ny, inside, sigma)
            row = (t / max(ot, 1e-9), a / max(oa, 1e-9), t / max(t + a, 1e-9), ot / max(ot + oa, 1e-9))
            table[m].append(row)
            print(f"{image:<14} {m:<12} {row[0]:7.2f} {row[1]:7.2f} {row[2]:6.2f} {row[3]:6.2f}")
    for m, rows in table.items():
        if rows:
            med = [statistics.median(r[i] for r in rows) for i in range(4)]
            print(f"{'median':<14} {m:<12} {med[0]:7.2f} {med[1]:7.2f} {med[2]:6.2f} {med[3]:6.2f}  (n={len(rows)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
