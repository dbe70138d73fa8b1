#!/usr/bin/python3
"""How much of General Processing's fill lays one strip of the ground again and again in a column
(measuring only).

usage: column_stack.py BUILD_DIR IMAGE MASK [--keep-holes] [--out FILL.png] [--radius R] [--seen-out MASK.png]

Runs restore_cli --engine core with the fill-order log on (--keep-holes: the pixels under the mark
stay as the photo has them, as in the editor) and replays the pasted squares in order: each hole
pixel, taken by the first square laid over it, shows the photo pixel its source pixel shows (a copy
of a copy shows what its source shows). The photo's own ground shows every pixel once. A hole pixel
counts as stacked when the fill shows its photo pixel again within R columns of it and more than R
but at most 8 R rows away at two or more heights (counted in bands of R rows): the pieces of one
strip laid again down the hole, each restart some rows off the last. R is the radius the log gives
(--radius overrides it).

Prints the hole pixels filled, the stacked ones and their share, and the pasted squares per step
("coarse", "guide", "continued", ...), which tell where the restarts came from. Most stacking lies
on flat ground, where a viewer cannot see it: "seen" counts the stacked pixels whose photo pixel
carries structure: the RMS of its luminance's detail (less a Gaussian mean of sigma R / 2: smooth
gradients repeat unseen) over the photo pixels within R / 2 of it passes twice the ground's noise
(the median of that RMS over the photo within 4 R of the hole) and it lies on no edge running down
the column, which a band carried through the hole stacks by design; seen_STEP tells how many of
them each step laid. An edge carried along a slanted rim still counts: look at where they lie
(--seen-out) before calling them a fault.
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
    """Per hole pixel the index of the photo pixel it shows and of the square that laid it (-1: not
    laid)."""
    h, w = hole.shape
    shows = -np.ones((h, w), np.int64)
    by = -np.ones((h, w), np.int64)
    for k, (tx, ty, sx, sy, r, _) in enumerate(laid):
        for j in range(-r, r + 1):
            for i in range(-r, r + 1):
                x, y, u, v = tx + i, ty + j, sx + i, sy + j
                if 0 <= x < w and 0 <= y < h and 0 <= u < w and 0 <= v < h and hole[y, x] and shows[y, x] < 0:
                    shows[y, x] = shows[v, u] if shows[v, u] >= 0 else v * w + u
                    by[y, x] = k
    return shows, by


def stacked(shows, r):
    """The hole pixels filled and a mask of the stacked ones."""
    ys, xs = np.nonzero(shows >= 0)
    places = collections.defaultdict(list)
    for y, x in zip(ys, xs):
        places[int(shows[y, x])].append((int(x), int(y)))
    stacks = np.zeros(shows.shape, bool)
    for at in places.values():
        if len(at) < 3:
            continue
        for x, y in at:
            heights = {b // r for a, b in at if abs(a - x) <= r and r < abs(b - y) <= 8 * r}
            stacks[y, x] = len(heights) >= 2
    return len(xs), stacks


def deviation(image, hole, r):
    """Per pixel the RMS of the luminance's detail over the photo pixels within R / 2 of it: the
    luminance less its Gaussian mean over photo pixels (sigma R / 2), so that a smooth gradient,
    which repeats unseen, carries none."""
    grey = cv2.cvtColor(image, cv2.COLOR_BGR2GRAY).astype(np.float64)
    photo = (~hole).astype(np.float64)
    sigma = max(1.0, r / 2.0)
    weight = cv2.GaussianBlur(photo, (0, 0), sigma)
    detail = (grey - cv2.GaussianBlur(grey * photo, (0, 0), sigma) / np.maximum(weight, 1e-6)) * photo
    half = max(1, r // 2)
    side = (2 * half + 1, 2 * half + 1)
    n = cv2.boxFilter(photo, -1, side, normalize=False, borderType=cv2.BORDER_CONSTANT)
    power = cv2.boxFilter(detail * detail, -1, side, normalize=False, borderType=cv2.BORDER_CONSTANT)
    return np.sqrt(np.maximum(power, 0.0) / np.maximum(n, 1))


def along_column(image, hole, r):
    """Per pixel whether the photo about it is an edge running down the column (its gradients
    over the photo pixels about it, sigma R / 2, at least four times as strong across as down):
    such an edge carried through the hole takes successive pieces of one strip by design."""
    grey = cv2.cvtColor(image, cv2.COLOR_BGR2GRAY).astype(np.float64)
    photo = (~hole).astype(np.float64)
    gx = cv2.Sobel(grey, cv2.CV_64F, 1, 0, ksize=3) * photo
    gy = cv2.Sobel(grey, cv2.CV_64F, 0, 1, ksize=3) * photo
    sigma = max(1.0, r / 2.0)
    across, down = cv2.GaussianBlur(gx * gx, (0, 0), sigma), cv2.GaussianBlur(gy * gy, (0, 0), sigma)
    return across > 4.0 * down


def seen(shows, stacks, image, hole, r):
    """A mask of the stacked pixels whose photo pixel carries more than twice the ground's noise
    and lies on no edge running down the column, and that noise."""
    dev = deviation(image, hole, r)
    ring = cv2.dilate(hole.astype(np.uint8), np.ones((8 * r + 1, 8 * r + 1), np.uint8)).astype(bool) & ~hole
    noise = float(np.median(dev[ring])) if ring.any() else 0.0
    at = shows[stacks]
    visible = np.zeros(stacks.shape, bool)
    visible[stacks] = (dev.reshape(-1)[at] > 2.0 * noise) & ~along_column(image, hole, r).reshape(-1)[at]
    return visible, noise


def main(args):
    keep = "--keep-holes" in args
    if keep:
        args.remove("--keep-holes")
    out = option(args, "--out", None)
    radius = option(args, "--radius", None)
    seen_out = option(args, "--seen-out", None)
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
    shows, by = shown(hole, laid)
    filled, stacks = stacked(shows, r)
    n = int(stacks.sum())
    visible, noise = seen(shows, stacks, cv2.imread(image, cv2.IMREAD_COLOR), hole, r)
    n_seen = int(visible.sum())
    if seen_out:
        cv2.imwrite(seen_out, visible.astype(np.uint8) * 255)
    steps = collections.Counter(p[5] for p in laid)
    seen_by = collections.Counter(laid[k][5] for k in by[visible])
    print(f"filled={filled} stacked={n} stacked_share={n / max(1, filled):.4f} seen={n_seen} "
          f"seen_share={n_seen / max(1, filled):.4f} noise={noise:.2f} radius={r} "
          + " ".join(f"seen_{k}={v}" for k, v in sorted(seen_by.items())) + " "
          + " ".join(f"{k}={v}" for k, v in sorted(steps.items())))


if __name__ == "__main__":
    main(sys.argv[1:])
