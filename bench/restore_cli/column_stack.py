#!/usr/bin/python3
"""How much of General Processing's fill lays one strip of the ground again and again in a column
(measuring only).

usage: column_stack.py BUILD_DIR IMAGE MASK [--keep-holes] [--out FILL.png] [--radius R]

Runs restore_cli --engine core with the fill-order log on (--keep-holes: the pixels under the mark
stay as the photo has them, as in the editor) and replays the pasted squares in order: each hole
pixel, taken by the first square laid over it, shows the photo pixel its source pixel shows (a copy
of a copy shows what its source shows). The photo's own ground shows every pixel once. A hole pixel
counts as stacked when the fill shows its photo pixel again within R columns of it and more than R
but at most 8 R rows away at two or more heights (counted in bands of R rows): the pieces of one
strip laid again down the hole, each restart some rows off the last. R is the radius the log gives
(--radius overrides it).

Prints the hole pixels filled, the stacked ones and their share, and the pasted squares per step
("coarse", "guide", "continued", ...), which tell where the restarts came from.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

import cv2
import numpy as np

from measure import option

TARGET = re.compile(r"target \((-?\d+), (-?\d+)\)")
SOURCE = re.compile(r"source \((-?\d+), (-?\d+)\) radius (\d+) by (\w+)")


def pastes(log):
    """[(tx, ty, sx, sy, r, step)] in fill order."""
    out, target = [], None
    for line in log.splitlines():
        t = TARGET.search(line)
        if t:
            target = (int(t[1]), int(t[2]))
            continue
        s = SOURCE.search(line)
        if s and target:
            out.append((*target, int(s[1]), int(s[2]), int(s[3]), s[4]))
            target = None
    return out


def shown(hole, laid):
    """Per hole pixel the index of the photo pixel it shows (-1: not laid)."""
    h, w = hole.shape
    shows = -np.ones((h, w), np.int64)
    for tx, ty, sx, sy, r, _ in laid:
        for j in range(-r, r + 1):
            for i in range(-r, r + 1):
                x, y, u, v = tx + i, ty + j, sx + i, sy + j
                if 0 <= x < w and 0 <= y < h and 0 <= u < w and 0 <= v < h and hole[y, x] and shows[y, x] < 0:
                    shows[y, x] = shows[v, u] if shows[v, u] >= 0 else v * w + u
    return shows


def stacked(shows, r):
    ys, xs = np.nonzero(shows >= 0)
    places = collections.defaultdict(list)
    for y, x in zip(ys, xs):
        places[int(shows[y, x])].append((int(x), int(y)))
    n = 0
    for at in places.values():
        if len(at) < 3:
            continue
        for x, y in at:
            heights = {b // r for a, b in at if abs(a - x) <= r and r < abs(b - y) <= 8 * r}
            n += len(heights) >= 2
    return len(xs), n


def main(args):
    keep = "--keep-holes" in args
    if keep:
        args.remove("--keep-holes")
    out = option(args, "--out", None)
    radius = option(args, "--radius", None)
    if len(args) != 3:
        sys.exit(__doc__)
    build, image, mask = args
    cli = os.path.join(build, "bench", "restore_cli", "restore_cli")
    with tempfile.TemporaryDirectory() as tmp:
        fill = out or os.path.join(tmp, "fill.png")
        cmd = [cli, "--engine", "core", "--image", image, "--mask", mask, "--out", fill] + (["--keep-holes"] if keep else [])
        env = dict(os.environ, QT_LOGGING_RULES="lib.restore.order.debug=true")
        run = subprocess.run(cmd, env=env, capture_output=True, text=True, check=True)
    laid = pastes(run.stderr)
    if not laid:
        sys.exit("no pasted square in the fill-order log")
    r = int(radius) if radius else laid[0][4]
    hole = cv2.imread(mask, cv2.IMREAD_GRAYSCALE) > 0
    filled, n = stacked(shown(hole, laid), r)
    steps = collections.Counter(p[5] for p in laid)
    print(f"filled={filled} stacked={n} stacked_share={n / max(1, filled):.4f} radius={r} "
          + " ".join(f"{k}={v}" for k, v in sorted(steps.items())))


if __name__ == "__main__":
    main(sys.argv[1:])
