#!/usr/bin/python3
"""Runs of one shift in General Processing's fills: blocks copied whole (measuring only).

usage: shift_runs.py BUILD_DIR WORK_DIR KIND IMAGE_NAME... [--out-name NAME] [--top N]

For each image folder that measure.py left in WORK_DIR (image.png and the hole mask KIND.png),
runs restore_cli --engine core with the fill-order log on and groups the pasted squares by their
shift (source minus target). A shift that many squares side by side took lays one block of the
photo whole: where it meets pieces of another tone, the block shows the squares' straight sides.
Per image prints the share of the hole's pixels whose last square belongs to a shift of 8 or
more squares, then the N largest runs: squares, the steps that chose them (source_steps.py's
names), the run's box, and how far its pixels lie from the true photo's (mean of the largest
channel difference) beside the mean over the whole fill. A block of the wrong tone stands out by
that distance. Writes WORK_DIR/<image>/KIND-NAME.png: the fill beside every pixel painted in its
last square's shift colour, the N largest runs outlined in white.
"""
import collections
import os
import sys
import zlib

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import option  # noqa: E402
from source_steps import logged_fills  # noqa: E402

RUN_SQUARES = 8


def shift_colour(shift):
    """A fixed colour per shift, the same on every run."""
    h = zlib.crc32(f"{shift[0]},{shift[1]}".encode())
    return (64 + (h & 0xbf), 64 + ((h >> 8) & 0xbf), 64 + ((h >> 16) & 0xbf))


def paint(pairs, shape):
    """Per pixel the index of the shift of the last square laid over it (-1: none)."""
    shifts = {}
    owner = np.full(shape, -1, np.int32)
    for tx, ty, sx, sy, radius, _ in pairs:
        key = (sx - tx, sy - ty)
        index = shifts.setdefault(key, len(shifts))
        owner[max(0, ty - radius):ty + radius + 1, max(0, tx - radius):tx + radius + 1] = index
    return owner, list(shifts)


def report(image, pairs, mask, fill, truth, top):
    owner, shifts = paint(pairs, mask.shape)
    squares = collections.Counter((sx - tx, sy - ty) for tx, ty, sx, sy, _, _ in pairs)
    steps = collections.defaultdict(collections.Counter)
    for tx, ty, sx, sy, _, step in pairs:
        steps[(sx - tx, sy - ty)][step] += 1
    off = np.abs(fill.astype(np.int32) - truth.astype(np.int32)).max(axis=2)
    big = {shifts.index(s) for s, n in squares.items() if n >= RUN_SQUARES}
    in_runs = np.isin(owner, list(big)) & mask
    print(f"{image}: {len(pairs)} squares, {len(squares)} shifts, {in_runs.sum() / mask.sum():.2f} of the hole in "
          f"runs of {RUN_SQUARES}+ squares, fill off the photo by {off[mask].mean():.1f}")
    largest = [s for s, _ in squares.most_common(top)]
    for s in largest:
        here = (owner == shifts.index(s)) & mask
        if not here.any():
            continue
        ys, xs = np.nonzero(here)
        chosen = " ".join(f"{k} {n}" for k, n in steps[s].most_common())
        print(f"  shift ({s[0]:5d}, {s[1]:5d}) {squares[s]:4d} squares ({chosen}) box x {xs.min()}-{xs.max()} "
              f"y {ys.min()}-{ys.max()} off by {off[here].mean():.1f}")
    return owner, shifts, largest


def picture(fill, mask, owner, shifts, largest):
    painted = fill.copy()
    colours = np.array([shift_colour(s) for s in shifts] + [(0, 0, 0)], np.uint8)
    painted[mask] = colours[owner[mask]]
    for s in largest:
        outline = ((owner == shifts.index(s)) & mask).astype(np.uint8)
        edge = outline - cv2.erode(outline, np.ones((3, 3), np.uint8))
        painted[edge > 0] = 255
    ys, xs = np.nonzero(mask)
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    return np.hstack([fill[y0:y1, x0:x1], painted[y0:y1, x0:x1]])


def main(argv):
    argv = list(argv)
    name = option(argv, "--out-name", "shifts")
    top = int(option(argv, "--top", "6"))
    if len(argv) < 5:
        print(__doc__)
        return 2
    build, work, kind, images = argv[1], argv[2], argv[3], argv[4:]
    for image, folder, mask, out, pairs in logged_fills(build, work, kind, images, name):
        if not pairs:
            print(f"{image}: failed")
            continue
        fill = cv2.imread(out)
        truth = cv2.imread(os.path.join(folder, "image.png"))
        owner, shifts, largest = report(image, pairs, mask, fill, truth, top)
        cv2.imwrite(os.path.join(folder, f"{kind}-{name}.png"), picture(fill, mask, owner, shifts, largest))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
