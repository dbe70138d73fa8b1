#!/usr/bin/python3
"""How well a fill lays a curved edge across a round hole (measuring only).

usage: curved_edge.py BUILD_DIR WORK_DIR [--engine core] [--threads 4]

Paints a disc (centre (40, 160), radius 150) on a grained ground, cuts a round hole where its rim
runs, fills it with BUILD_DIR's restore_cli and follows the disc's radius through the hole at
every half degree: where the fill crosses from the disc's tone to the ground's. A sound fill
crosses once per ray, near the true rim. Per case: the rays through the hole, the rays that cross
the edge other than once (broken: the halves the two fronts laid miss each other, or a smear of
both tones lies between them), and the mean and largest distance of the single crossings from the
rim (the circle's own formula is the oracle). The fills stay in WORK_DIR for viewing.
"""
import math
import os
import subprocess
import sys

import cv2
import numpy as np

W, H = 360, 320
DISC = (40.0, 160.0, 150.0)
INSIDE, OUTSIDE = np.array([60.0, 70.0, 150.0]), np.array([200.0, 190.0, 120.0])
# name, where on the rim the hole sits (radians from the disc's centre), hole radius, seed
CASES = [("across", 0.0, 46, 1), ("below", 0.5, 46, 2), ("wide", 0.0, 60, 3), ("small", -0.7, 40, 4),
         ("wide-below", 0.45, 56, 5)]


def painted(seed):
    rng = np.random.default_rng(seed)
    grain = cv2.blur(rng.uniform(-30.0, 30.0, (H, W)), (5, 5))
    yy, xx = np.mgrid[0:H, 0:W]
    t = np.clip(DISC[2] - np.hypot(xx - DISC[0], yy - DISC[1]) + 0.5, 0.0, 1.0)[..., None]
    rgb = t * INSIDE + (1 - t) * OUTSIDE + grain[..., None]
    return np.clip(np.round(rgb), 0, 255).astype(np.uint8)


def hole(angle, radius):
    cx, cy, r = DISC
    hx, hy = cx + r * math.cos(angle), cy + r * math.sin(angle)
    yy, xx = np.mgrid[0:H, 0:W]
    return (np.hypot(xx - hx, yy - hy) <= radius).astype(np.uint8) * 255, hx, hy


def score(rgb, angle, radius, hx, hy):
    cx, cy, r = DISC
    tone = rgb.astype(np.float32).mean(axis=2)
    mid = float(INSIDE.mean() + OUTSIDE.mean()) / 2
    span = math.asin(radius / r)
    offsets = np.arange(-35.0, 35.0, 0.25)
    rays = broken = 0
    found = []
    for a in np.arange(angle - span, angle + span, math.radians(0.5)):
        if math.hypot(cx + r * math.cos(a) - hx, cy + r * math.sin(a) - hy) > radius - 3:
            continue
        xs = (cx + (r + offsets) * math.cos(a)).astype(np.float32)
        ys = (cy + (r + offsets) * math.sin(a)).astype(np.float32)
        along = cv2.remap(tone, xs[None, :], ys[None, :], cv2.INTER_LINEAR)[0] - mid
        sides = along > 0
        cross = offsets[:-1][sides[1:] != sides[:-1]] + 0.125
        rays += 1
        if len(cross) != 1:
            broken += 1
        else:
            found.append(abs(float(cross[0])))
    return rays, broken, (np.mean(found) if found else float("nan")), (max(found) if found else float("nan"))


def main(argv):
    args, opts = [], {}
    it = iter(argv)
    for a in it:
        if a.startswith("--"):
            opts[a[2:]] = next(it, "")
        else:
            args.append(a)
    if len(args) != 2:
        sys.exit(__doc__)
    build, work = args
    engine, threads = opts.get("engine", "core"), opts.get("threads", "4")
    cli = os.path.join(build, "bench", "restore_cli", "restore_cli")
    os.makedirs(work, exist_ok=True)
    print(f"{'case':12s} {'rays':>5s} {'broken':>7s} {'mean':>6s} {'max':>6s}")
    for name, angle, radius, seed in CASES:
        image, mask, out = (os.path.join(work, f"{name}{s}.png") for s in ("", "-hole", f"-{engine}"))
        cv2.imwrite(image, painted(seed)[..., ::-1])
        m, hx, hy = hole(angle, radius)
        cv2.imwrite(mask, m)
        subprocess.run([cli, "--engine", engine, "--image", image, "--mask", mask, "--out", out, "--threads", threads],
                       check=True, capture_output=True)
        rays, broken, mean, most = score(cv2.imread(out)[..., ::-1], angle, radius, hx, hy)
        print(f"{name:12s} {rays:5d} {broken:7d} {mean:6.1f} {most:6.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])
