#!/usr/bin/python3
"""Lists the holes where one fill loses most to another, hole by hole (measuring only).

usage: spot_losses.py WORK_DIR [IMAGE...] [--kind spots] [--engine spot] [--peer telea] [--top 5]
                      [--crops] [--scale 2]

Reads what measure.py left in WORK_DIR (one hole set): for every picture, the true image, the hole
mask of the kind and both fills. Each connected part of the mask (a spot, or spots that touch) is
scored alone: the squared error of each fill against the true pixels, summed over its pixels and
channels. A picture's PSNR over the kind is decided by a few parts; this names them, worst first,
with the PSNR each fill reaches on the picture's whole mask. With --crops, each listed part is
written to WORK_DIR/IMAGE/losses-KIND/ as true | painted | ENGINE | PEER, the part's box grown by
its own size on every side, at --scale.
"""
import math
import os
import sys

import cv2
import numpy as np

from measure import option


def psnr(sse, pixels):
    if pixels == 0:
        return float("nan")
    mse = sse / (pixels * 3)
    return float("inf") if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def losses(folder, kind, engine, peer):
    """(parts, totals): every part as (loss, label, engine sse, peer sse, box), worst first."""
    truth = cv2.imread(os.path.join(folder, "image.png"), cv2.IMREAD_COLOR)
    mask = cv2.imread(os.path.join(folder, f"{kind}.png"), cv2.IMREAD_GRAYSCALE)
    ours = cv2.imread(os.path.join(folder, f"{kind}-{engine}.png"), cv2.IMREAD_COLOR)
    theirs = cv2.imread(os.path.join(folder, f"{kind}-{peer}.png"), cv2.IMREAD_COLOR)
    if truth is None or mask is None or ours is None or theirs is None:
        return None
    hole = mask > 0
    count, labels, stats, _ = cv2.connectedComponentsWithStats(hole.astype(np.uint8), connectivity=8)
    truth = truth.astype(np.float64)
    ours_error = ((ours.astype(np.float64) - truth) ** 2).sum(axis=2)
    theirs_error = ((theirs.astype(np.float64) - truth) ** 2).sum(axis=2)
    # Sums per part in one pass each.
    flat = labels.ravel()
    ours_sse = np.bincount(flat, weights=ours_error.ravel(), minlength=count)
    theirs_sse = np.bincount(flat, weights=theirs_error.ravel(), minlength=count)
    parts = [(ours_sse[i] - theirs_sse[i], i, ours_sse[i], theirs_sse[i], tuple(int(v) for v in stats[i][:4]))
             for i in range(1, count)]
    parts.sort(key=lambda p: -p[0])
    pixels = int(hole.sum())
    return parts, (psnr(ours_sse[1:].sum(), pixels), psnr(theirs_sse[1:].sum(), pixels), count - 1)


def crop(folder, kind, engine, peer, box, scale, out):
    x, y, w, h = box
    grow = max(w, h)
    tiles = []
    for name in ("image.png", f"{kind}-painted.png", f"{kind}-{engine}.png", f"{kind}-{peer}.png"):
        image = cv2.imread(os.path.join(folder, name), cv2.IMREAD_COLOR)
        part = image[max(0, y - grow):y + h + grow, max(0, x - grow):x + w + grow]
        part = cv2.resize(part, None, fx=scale, fy=scale, interpolation=cv2.INTER_NEAREST)
        tiles.append(np.pad(part, ((4, 4), (4, 4), (0, 0)), constant_values=255))
    cv2.imwrite(out, np.hstack(tiles))


def main(argv):
    args = list(argv)
    kind = option(args, "--kind", "spots")
    engine = option(args, "--engine", "spot")
    peer = option(args, "--peer", "telea")
    top = int(option(args, "--top", "5"))
    scale = int(option(args, "--scale", "2"))
    crops = "--crops" in args
    if crops:
        args.remove("--crops")
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    work, images = args[0], args[1:]
    if not images:
        images = sorted(n for n in os.listdir(work) if os.path.isdir(os.path.join(work, n)))
    for image in images:
        folder = os.path.join(work, image)
        found = losses(folder, kind, engine, peer)
        if found is None:
            print(f"{image}: no {kind} fills of {engine} and {peer}")
            continue
        parts, (ours, theirs, count) = found
        print(f"{image}: {count} parts, psnr {engine}={ours:.2f} {peer}={theirs:.2f} ({ours - theirs:+.2f})")
        for loss, label, ours_sse, theirs_sse, box in parts[:top]:
            if loss <= 0:
                break
            x, y, w, h = box
            print(f"  part {label:3d} at {x},{y} {w}x{h}: sse {engine}={ours_sse:.4g} {peer}={theirs_sse:.4g} "
                  f"loss={loss:.4g}")
            if crops:
                out = os.path.join(folder, f"losses-{kind}")
                os.makedirs(out, exist_ok=True)
                crop(folder, kind, engine, peer, box, scale, os.path.join(out, f"part-{label}.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
