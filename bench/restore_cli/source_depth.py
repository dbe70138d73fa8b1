#!/usr/bin/python3
"""Where the Small Details restorer takes its sources from (measuring only).

usage: source_depth.py BUILD_DIR WORK_DIR KIND IMAGE_NAME... [--out-name NAME] [--refine-passes N]

For each image folder that measure.py left in WORK_DIR (image.png and the hole mask KIND.png),
runs restore_pairs and prints, over the pairs: the median depth of the targets (distance to the
nearest known pixel), the median distance of the sources from the hole (to the nearest hole
pixel), the share of sources within 2 px of the hole, the share of pairs that continue a filled
neighbour's copy (coherence) and the mean length of such runs. The fill goes to
WORK_DIR/<image>/KIND-NAME.png (NAME pairs by default) to look at.

The repeats a regular stripe or comb is made of: the share of targets whose source pixel is
copied by 10 targets or more (of all targets, and of those deeper than 32 px, where the fill's
windows hold only its own copies) and the most copies of one source pixel; twins, the share of
targets that copy the same source as an adjacent target (a pixel laid twice side by side); and
slips, of the pairs that continue no neighbour, the share whose source lies within 3 px
(chessboard) of a neighbour's continuation without being it (the same strip copied again, shifted by a pixel or
two). A copy of the photo has none of them. --refine-passes N passes restore_pairs' option on
(0: the fill alone, before the passes that judge each pixel again).
"""
import os
import subprocess
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import option  # noqa: E402

NEIGHBOURS = ((-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1))
# Targets deeper than this (px to the nearest known pixel) count as deep in a hole.
DEEP = 32


def stats(pairs, hole):
    depth = cv2.distanceTransform(hole.astype(np.uint8), cv2.DIST_L2, 5)
    rim = cv2.distanceTransform((~hole).astype(np.uint8), cv2.DIST_L2, 5)
    sx, sy, tx, ty = pairs.T
    source = rim[sy, sx]
    # A pair continues a copy when a neighbour filled before it copied from the same offset.
    offset = {}
    continued = np.zeros(len(pairs), bool)
    for i, (a, b, c, d) in enumerate(pairs):
        o = (a - c, b - d)
        continued[i] = any(offset.get((c + dx, d + dy)) == o for dx, dy in NEIGHBOURS)
        offset[(c, d)] = o
    s = {"targets": len(pairs), "target_depth": float(np.median(depth[ty, tx])),
         "source_dist": float(np.median(source)), "source_within_2px": float((source <= 2).mean()),
         "source_p90": float(np.percentile(source, 90)), "continued": float(continued.mean())}
    s.update(repeats(pairs, hole.shape, depth[ty, tx] > DEEP))
    return s


def repeats(pairs, shape, deep):
    """Shares of targets on a much-copied source (all, and those where deep is set), twins and slips
    (see the module's text)."""
    sx, sy, tx, ty = pairs.T
    h, w = shape
    copies = np.zeros(shape, np.int64)
    np.add.at(copies, (sy, sx), 1)
    source = np.full(shape, -1, np.int64)
    source[ty, tx] = sy * w + sx
    twin = np.zeros(len(pairs), bool)
    for dx, dy in NEIGHBOURS:
        nx, ny = tx + dx, ty + dy
        inside = (nx >= 0) & (ny >= 0) & (nx < w) & (ny < h)
        twin[inside] |= source[ny[inside], nx[inside]] == source[ty[inside], tx[inside]]
    # Slips, in fill order: a pair that continues no neighbour filled before it.
    offset = {}
    roots = slips = 0
    for a, b, c, d in pairs:
        o = (a - c, b - d)
        near = [offset[(c + dx, d + dy)] for dx, dy in NEIGHBOURS if (c + dx, d + dy) in offset]
        if near and o not in near:
            roots += 1
            slips += any(max(abs(o[0] - n[0]), abs(o[1] - n[1])) <= 3 for n in near)
        offset[(c, d)] = o
    repeated = copies[sy, sx] >= 10
    return {"repeated": float(repeated.mean()),
            "deep_repeated": float(repeated[deep].mean()) if deep.any() else 0.0, "most_copied": int(copies.max()),
            "twins": float(twin.mean()), "slips": slips / roots if roots else 0.0}


def main(argv):
    argv = list(argv)
    name = option(argv, "--out-name", "pairs")
    passes = option(argv, "--refine-passes", None)
    if len(argv) < 5:
        print(__doc__)
        return 2
    build, work, kind, images = argv[1], argv[2], argv[3], argv[4:]
    tool = os.path.join(build, "bench", "restore_cli", "restore_pairs")
    print("| image | targets | target depth | source dist | within 2 px | source p90 | continued | repeated "
          "| deep repeated | most copied | twins | slips | s |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for image in images:
        folder = os.path.join(work, image)
        listing = os.path.join(folder, f"{kind}-{name}.tsv")
        cmd = [tool, f"{folder}/image.png", f"{folder}/{kind}.png", listing, "--out", f"{folder}/{kind}-{name}.png"]
        if passes is not None:
            cmd += ["--refine-passes", passes]
        out = subprocess.run(cmd, capture_output=True, text=True)
        if out.returncode:
            print(f"| {image} | failed: {out.stderr.strip()[-120:]} |")
            continue
        seconds = dict(p.split("=") for p in out.stdout.split()).get("time_s", "?")
        pairs = np.loadtxt(listing, dtype=np.int64, ndmin=2)
        hole = cv2.imread(f"{folder}/{kind}.png", cv2.IMREAD_GRAYSCALE) > 0
        s = stats(pairs, hole)
        os.remove(listing)
        print(f"| {image} | {s['targets']} | {s['target_depth']:.1f} | {s['source_dist']:.1f} | "
              f"{s['source_within_2px']:.2f} | {s['source_p90']:.1f} | {s['continued']:.2f} | {s['repeated']:.2f} | "
              f"{s['deep_repeated']:.2f} | "
              f"{s['most_copied']} | {s['twins']:.2f} | {s['slips']:.2f} | {seconds} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
