#!/usr/bin/python3
"""Which search chose General Processing's sources, and where they lie (measuring only).

usage: source_steps.py BUILD_DIR WORK_DIR KIND IMAGE_NAME... [--out-name NAME]

For each image folder that measure.py left in WORK_DIR (image.png and the hole mask KIND.png),
runs restore_cli --engine core with the fill-order log on and reads, per pasted square, its
target, its source and the step that chose it: "coarse" (the reduced search, refined), "beside"
(a square of the photo's own pixels next to the target beat it), "search" (the random search at
full resolution), "guide" (a deep target took the square the reduced whole fill pointed to),
"nearby" (at full resolution, the square beside the target was kept) or "continued" (a deep
target took the square that continues a rebuilt neighbour's source). Prints
the share of squares per step, the median distance from target to source, the share of sources
centred on pixels the run filled itself (copies of copies), and the same for the squares deeper
than a third of the hole's depth, then two shares of the squares: "soft", whose source's sparse
detail (the gradient a tenth of its pixels exceed, on the fill as it ends: a source in the fill
is measured on what the fill left there) is below half the true photo's at the target, and
"repeat", whose source's middle (within half the radius) another square within two placements
of the target took at a shift more than the radius off (the same detail shown twice close by). Writes WORK_DIR/<image>/KIND-NAME.png: every square painted
in fill order in its step's colour (coarse blue, beside green, search red, nearby yellow, guide magenta, continued white, afresh orange,
layout teal; dark where the source lies in the fill), beside the fill, to look at.
"""
import os
import re
import subprocess
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import option  # noqa: E402

COLOURS = {"coarse": (255, 120, 0), "beside": (0, 200, 0), "search": (0, 0, 255), "nearby": (0, 220, 255),
           "guide": (255, 0, 255), "continued": (255, 255, 255), "afresh": (0, 140, 255),
           "layout": (160, 160, 0)}
PAIR = re.compile(r"target \((-?\d+), (-?\d+)\).*?\n.*?source \((-?\d+), (-?\d+)\) radius (\d+) by (\w+)")


def sparse_detail(picture, points, radius):
    """The gradient magnitude a tenth of each square's pixels exceed."""
    grey = cv2.cvtColor(picture, cv2.COLOR_BGR2GRAY).astype(np.float32)
    grad = np.hypot(cv2.Sobel(grey, cv2.CV_32F, 1, 0), cv2.Sobel(grey, cv2.CV_32F, 0, 1))
    return np.array([np.percentile(grad[max(0, y - radius):y + radius + 1, max(0, x - radius):x + radius + 1], 90)
                     for x, y in points])


def repeated(t, s, radius):
    """Per square: an earlier one close by took its source's middle at another shift."""
    shift = s - t
    out = np.zeros(len(t), bool)
    for i in range(1, len(t)):
        near = (np.abs(s[:i] - s[i]).max(axis=1) <= radius // 2) & \
               (np.abs(t[:i] - t[i]).max(axis=1) <= 2 * (2 * radius + 1)) & \
               (np.abs(shift[:i] - shift[i]).max(axis=1) > radius)
        out[i] = near.any()
    return out


def logged_fill(cli, folder, kind, out):
    """Fills folder's image.png under the hole KIND.png into out with the fill-order log on; the
    pasted squares in order as (tx, ty, sx, sy, radius, step), or [] when the run failed."""
    env = dict(os.environ, QT_LOGGING_RULES="lib.restore.order.debug=true")
    r = subprocess.run([cli, "--engine", "core", "--image", os.path.join(folder, "image.png"), "--mask",
                        os.path.join(folder, kind + ".png"), "--out", out], capture_output=True, text=True, env=env)
    if r.returncode != 0:
        return []
    return [tuple(int(v) for v in m.groups()[:5]) + (m.group(6),) for m in PAIR.finditer(r.stderr)]


def logged_fills(build, work, kind, images, name):
    """logged_fill for each image folder in work: (image, folder, hole mask, fill path, squares)."""
    cli = os.path.join(build, "bench", "restore_cli", "restore_cli")
    for image in images:
        folder = os.path.join(work, image)
        mask = cv2.imread(os.path.join(folder, kind + ".png"), cv2.IMREAD_GRAYSCALE) > 0
        out = os.path.join(folder, f"{kind}-{name}-fill.png")
        yield image, folder, mask, out, logged_fill(cli, folder, kind, out)


def main(argv):
    argv = list(argv)
    name = option(argv, "--out-name", "steps")
    if len(argv) < 5:
        print(__doc__)
        return 2
    build, work, kind, images = argv[1], argv[2], argv[3], argv[4:]
    print(f"{'image':<14} {'squares':>7} " + " ".join(f"{s:>7}" for s in COLOURS) +
          f" {'dist':>6} {'in_fill':>7} | deep: " + " ".join(f"{s:>7}" for s in COLOURS) + f" {'in_fill':>7}" +
          f" {'soft':>5} {'repeat':>6}")
    for image, folder, mask, out, pairs in logged_fills(build, work, kind, images, name):
        if not pairs:
            print(f"{image:<14} failed")
            continue
        depth = cv2.distanceTransform(mask.astype(np.uint8), cv2.DIST_L2, 5)
        deep_limit = depth.max() / 3
        steps = np.array([p[5] for p in pairs])
        t = np.array([p[:2] for p in pairs])
        s = np.array([p[2:4] for p in pairs])
        dist = np.hypot(*(s - t).T)
        in_fill = mask[s[:, 1], s[:, 0]]
        deep = depth[t[:, 1], t[:, 0]] > deep_limit

        def shares(sel):
            return " ".join(f"{(steps[sel] == k).mean() if sel.any() else 0:7.2f}" for k in COLOURS)
        every = np.ones(len(pairs), bool)
        radius = pairs[0][4]
        fill = cv2.imread(out)
        truth = cv2.imread(os.path.join(folder, "image.png"))
        soft = sparse_detail(fill, s, radius) < 0.5 * sparse_detail(truth, t, radius)
        print(f"{image:<14} {len(pairs):7d} {shares(every)} {np.median(dist):6.1f} {in_fill.mean():7.2f} | deep: "
              f"{shares(deep)} {in_fill[deep].mean() if deep.any() else 0:7.2f} {soft.mean():5.2f} "
              f"{repeated(t, s, radius).mean():6.2f}")
        painted = fill.copy()
        for (tx, ty, _, _, radius, step), f in zip(pairs, in_fill):
            colour = np.array(COLOURS[step]) * (0.45 if f else 1.0)
            painted[max(0, ty - radius):ty + radius + 1, max(0, tx - radius):tx + radius + 1] = colour
        painted[~mask] = fill[~mask]
        ys, xs = np.nonzero(mask)
        y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
        cv2.imwrite(os.path.join(folder, f"{kind}-{name}.png"), np.hstack([fill[y0:y1, x0:x1], painted[y0:y1, x0:x1]]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
