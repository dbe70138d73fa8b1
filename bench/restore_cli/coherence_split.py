#!/usr/bin/python3
"""Where a Small Details fill loses patch coherence (measuring only).

usage: coherence_split.py MEASURE_BIN ORIGINAL MASK PAIRS.tsv RESULT

PAIRS.tsv is restore_pairs' list of "sx sy tx ty" in fill order, RESULT the fill it gives.
restore_measure cohmap scores every query patch (7 x 7 around a hole pixel) of the result and of
the original against their nearest patch outside the hole; the excess of the result over the
original (the part of the coherence score above 1) is split by
  rim       chessboard distance of the patch centre to the nearest known pixel: 1-3 (the patch
            holds known pixels), 4-8, 9+;
  seams     distinct source offsets among the patch's hole pixels: 1, 2, 3-5, 6+;
  choice    how the centre pixel got its source: continuing an earlier-filled neighbour's offset
            (coherence) or not (full search).
Each class prints its share of the queries, its mean result/original distance and its share
of the excess.
"""
import os
import subprocess
import sys
import tempfile

import cv2
import numpy as np


def main(argv):
    if len(argv) != 6:
        print(__doc__)
        return 1
    measure, original, mask_path, pairs_path, result = argv[1:]
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "map.tsv")
        subprocess.run([measure, "cohmap", original, result, mask_path, out], check=True)
        q = np.loadtxt(out, ndmin=2)
    mask = cv2.imread(mask_path, cv2.IMREAD_GRAYSCALE) > 0
    h, w = mask.shape
    pairs = np.loadtxt(pairs_path, dtype=np.int64, ndmin=2)
    offx = np.zeros((h, w), np.int64)
    offy = np.zeros((h, w), np.int64)
    order = np.full((h, w), -1, np.int64)
    sx, sy, tx, ty = pairs.T
    offx[ty, tx] = sx - tx
    offy[ty, tx] = sy - ty
    order[ty, tx] = np.arange(len(pairs))
    cont = np.zeros((h, w), bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dx == 0 and dy == 0:
                continue
            ys, xs = ty + dy, tx + dx
            ok = (xs >= 0) & (ys >= 0) & (xs < w) & (ys < h)
            ys, xs = np.where(ok, ys, 0), np.where(ok, xs, 0)
            same = ok & mask[ys, xs] & (order[ys, xs] >= 0) & (order[ys, xs] < order[ty, tx]) & \
                (offx[ys, xs] == offx[ty, tx]) & (offy[ys, xs] == offy[ty, tx])
            cont[ty[same], tx[same]] = True
    dist = cv2.distanceTransform((mask * 255).astype(np.uint8), cv2.DIST_C, 3)
    x = q[:, 0].astype(int)
    y = q[:, 1].astype(int)
    res, own = q[:, 2], q[:, 3]
    seams = np.zeros(len(q), int)
    code = offx * 100003 + offy
    for i in range(len(q)):
        m = mask[y[i] - 3:y[i] + 4, x[i] - 3:x[i] + 4]
        seams[i] = len(np.unique(code[y[i] - 3:y[i] + 4, x[i] - 3:x[i] + 4][m]))
    excess = res - own
    total = excess.sum()
    print(f"queries {len(q)}  coherence {res.mean() / own.mean():.3f}  excess per query {excess.mean():.3f}")

    def split(name, labels, classes):
        print(name)
        for label, sel in zip(labels, classes):
            n = sel.sum()
            if n == 0:
                continue
            print(f"  {label:<12} share {n / len(q):5.1%}  res/own {res[sel].mean() / own[sel].mean():5.2f}  "
                  f"excess share {excess[sel].sum() / total:6.1%}")

    d = dist[y, x]
    split("rim", ["1-3", "4-8", "9+"], [d <= 3, (d > 3) & (d <= 8), d > 8])
    split("seams", ["1", "2", "3-5", "6+"], [seams == 1, seams == 2, (seams >= 3) & (seams <= 5), seams >= 6])
    c = cont[y, x]
    split("choice", ["coherence", "full search"], [c, ~c])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
