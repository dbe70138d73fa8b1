#!/usr/bin/python3
"""Where the Small Details restorer takes its sources from (measuring only).

usage: source_depth.py BUILD_DIR WORK_DIR KIND IMAGE_NAME... [--out-name NAME]

For each image folder that measure.py left in WORK_DIR (image.png and the hole mask KIND.png),
runs restore_pairs and prints, over the pairs: the median depth of the targets (distance to the
nearest known pixel), the median distance of the sources from the hole (to the nearest hole
pixel), the share of sources within 2 px of the hole, the share of pairs that continue a filled
neighbour's copy (coherence) and the mean length of such runs. The fill goes to
WORK_DIR/<image>/KIND-NAME.png (NAME pairs by default) to look at.
"""
import os
import subprocess
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import option  # noqa: E402

NEIGHBOURS = ((-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1))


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
    return {"targets": len(pairs), "target_depth": float(np.median(depth[ty, tx])),
            "source_dist": float(np.median(source)), "source_within_2px": float((source <= 2).mean()),
            "source_p90": float(np.percentile(source, 90)), "continued": float(continued.mean())}


def main(argv):
    argv = list(argv)
    name = option(argv, "--out-name", "pairs")
    if len(argv) < 5:
        print(__doc__)
        return 2
    build, work, kind, images = argv[1], argv[2], argv[3], argv[4:]
    tool = os.path.join(build, "bench", "restore_cli", "restore_pairs")
    print("| image | targets | target depth | source dist | within 2 px | source p90 | continued | s |")
    print("|---|---|---|---|---|---|---|---|")
    for image in images:
        folder = os.path.join(work, image)
        listing = os.path.join(folder, f"{kind}-{name}.tsv")
        out = subprocess.run([tool, f"{folder}/image.png", f"{folder}/{kind}.png", listing, "--out",
                              f"{folder}/{kind}-{name}.png"], capture_output=True, text=True)
        if out.returncode:
            print(f"| {image} | failed: {out.stderr.strip()[-120:]} |")
            continue
        seconds = dict(p.split("=") for p in out.stdout.split()).get("time_s", "?")
        pairs = np.loadtxt(listing, dtype=np.int64, ndmin=2)
        hole = cv2.imread(f"{folder}/{kind}.png", cv2.IMREAD_GRAYSCALE) > 0
        s = stats(pairs, hole)
        os.remove(listing)
        print(f"| {image} | {s['targets']} | {s['target_depth']:.1f} | {s['source_dist']:.1f} | "
              f"{s['source_within_2px']:.2f} | {s['source_p90']:.1f} | {s['continued']:.2f} | {seconds} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
