#!/usr/bin/python3
"""Synthetic holes across structure that can be checked (measuring only).

usage: structure.py BUILD_DIR WORK_DIR [--engine core] [--cases stripe,stem,texture,wideband,softband] [--tag TAG] [--order]
                    [--seed-offset N]
                    [-- CLI_OPTION...]

Makes pictures whose truth under the hole is known and whose structure has a measurable
position: straight bands at several angles and widths crossing square and round holes (stripe),
curved stems crossing a hole (stem), regular textures (texture: a brick wall, a woven grid), and
dark bands of 10 and 24 px at four angles across a round 220 px hole in a flat tone under white
noise of sigma 6 (wideband; a perfect continuation scores about 29.6 dB there, the noise twice), and
the same with soft edges: bands of 6-24 px whose edges are blurred (a Gaussian of sigma 1.5-3), as a
photo's out-of-focus stem, under noise of sigma 4-6 (softband).
Each picture is filled by restore_cli (CLI_OPTIONs passed on); the script prints, per case, the PSNR inside the hole and,
for bands and stems, how far the band's centre inside the hole lies from where it should and how
its width inside the hole compares with its width outside (1.0 = kept). Textures get their
regularity: the correlation of the filled hole with the picture shifted by one period. Results and
side-by-side crops go to WORK_DIR; --tag truth scores the pictures themselves (the ceiling).
--seed-offset N draws other backgrounds for the same cases. --order (General Processing only) also prints the rank correlation of the fill order with the
targets' distance to the hole's edge: 1.0 is a fill in concentric shells, whose fronts meet in
radial seams; edges led into the hole bring it well below 1.
"""
import math
import os
import statistics
import subprocess
import sys

import cv2
import numpy as np

from measure import option


def noise_background(w, h, seed, base=(120, 140, 110), amp=14):
    rng = np.random.default_rng(seed)
    img = np.zeros((h, w, 3), np.float32)
    for c in range(3):
        n = rng.normal(0, 1, (h // 4 + 2, w // 4 + 2)).astype(np.float32)
        n = cv2.resize(n, (w, h), interpolation=cv2.INTER_CUBIC)
        fine = rng.normal(0, 0.5, (h, w)).astype(np.float32)
        img[..., c] = base[c] + amp * (n + fine)
    return img


def flat_background(w, h, seed, base=(150, 140, 125), sigma=6.0):
    rng = np.random.default_rng(seed)
    return np.array(base, np.float32) + rng.normal(0, sigma, (h, w, 3)).astype(np.float32)


def band_distance(w, h, cx, cy, angle):
    """Signed distance of every pixel to the line through (cx, cy) at angle (degrees)."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    a = math.radians(angle)
    nx, ny = -math.sin(a), math.cos(a)
    return (xx + 0.5 - cx) * nx + (yy + 0.5 - cy) * ny


def stem_distance(w, h, cx, cy, radius, side):
    """Distance to a circle of the given radius whose arc passes through (cx, cy): a bent stem."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    ox, oy = cx + side * radius, cy
    return np.hypot(xx + 0.5 - ox, yy + 0.5 - oy) - radius


def paint_band(img, dist, width, colour):
    # Anti-aliased band: full inside, a one-pixel ramp at each side.
    cover = np.clip(width / 2 + 0.5 - np.abs(dist), 0, 1)[..., None]
    return img * (1 - cover) + np.array(colour, np.float32) * cover


def paint_soft_band(img, dist, width, colour, blur):
    # The band convolved with a Gaussian of sigma `blur` across it.
    k = 1.0 / (blur * math.sqrt(2.0))
    erf = np.vectorize(math.erf)
    cover = (0.5 * (erf((width / 2 - dist) * k) - erf((-width / 2 - dist) * k))).astype(np.float32)[..., None]
    return img * (1 - cover) + np.array(colour, np.float32) * cover


def hole_mask(w, h, cx, cy, size, shape):
    m = np.zeros((h, w), np.uint8)
    if shape == "square":
        m[int(cy - size / 2):int(cy + size / 2), int(cx - size / 2):int(cx + size / 2)] = 255
    else:
        cv2.circle(m, (int(cx), int(cy)), int(size / 2), 255, -1)
    return m


def cases(kinds):
    out = []
    w, h = 320, 260
    cx, cy = 160, 130
    if "stripe" in kinds:
        i = 0
        for angle in (0, 30, 60, 100):
            for width, hole, shape in ((8, 70, "square"), (14, 90, "disc"), (6, 60, "disc"), (20, 100, "square")):
                out.append(dict(name=f"stripe-a{angle}-w{width}-{shape}{hole}", kind="band", w=w, h=h, cx=cx, cy=cy,
                                angle=angle, width=width, hole=hole, shape=shape, seed=100 + i))
                i += 1
    if "stem" in kinds:
        i = 0
        for radius, side, width, hole in ((220, 1, 10, 80), (160, -1, 8, 90), (300, 1, 14, 100), (130, -1, 6, 70)):
            out.append(dict(name=f"stem-r{radius}-w{width}-{hole}", kind="stem", w=w, h=h, cx=cx, cy=cy,
                            radius=radius, side=side, width=width, hole=hole, shape="disc", seed=200 + i))
            i += 1
    if "wideband" in kinds:
        i = 0
        for angle in (0, 30, 45, 100):
            for width in (10, 24):
                out.append(dict(name=f"wideband-a{angle}-w{width}", kind="band", w=440, h=400, cx=220, cy=200,
                                angle=angle, width=width, hole=220, shape="disc", seed=400 + i, flat=True))
                i += 1
    if "softband" in kinds:
        i = 0
        for angle, width, blur, sigma in ((0, 10, 1.5, 6.0), (20, 6, 1.5, 4.0), (30, 16, 3.0, 5.0), (45, 10, 2.0, 6.0),
                                          (45, 24, 3.0, 4.0), (70, 12, 2.5, 5.0), (100, 24, 1.5, 6.0), (160, 8, 3.0, 4.0)):
            out.append(dict(name=f"softband-a{angle}-w{width}-s{blur}", kind="band", w=440, h=400, cx=220, cy=200,
                            angle=angle, width=width, hole=220, shape="disc", seed=500 + i, flat=True, blur=blur,
                            sigma=sigma))
            i += 1
    if "texture" in kinds:
        out.append(dict(name="texture-bricks", kind="bricks", w=w, h=h, cx=cx, cy=cy, hole=90, shape="disc", seed=301))
        out.append(dict(name="texture-grid", kind="grid", w=w, h=h, cx=cx, cy=cy, hole=90, shape="square", seed=302))
    return out


def make(c):
    w, h = c["w"], c["h"]
    img = (flat_background(w, h, c["seed"], sigma=c.get("sigma", 6.0)) if c.get("flat")
           else noise_background(w, h, c["seed"]))
    dist = None
    if c["kind"] == "band" and "blur" in c:
        dist = band_distance(w, h, c["cx"], c["cy"], c["angle"])
        img = paint_soft_band(img, dist, c["width"], (40, 35, 150), c["blur"])
    elif c["kind"] == "band":
        dist = band_distance(w, h, c["cx"], c["cy"], c["angle"])
        img = paint_band(img, dist, c["width"], (40, 35, 150))
    elif c["kind"] == "stem":
        dist = stem_distance(w, h, c["cx"], c["cy"], c["radius"], c["side"])
        img = paint_band(img, dist, c["width"], (40, 150, 60))
    elif c["kind"] == "bricks":
        yy, xx = np.mgrid[0:h, 0:w]
        row = yy // 16
        mortar = (yy % 16 < 3) | (((xx + (row % 2) * 16) % 32) < 3)
        img[mortar] = (200, 200, 195)
        c["period"] = (32, 32)
    elif c["kind"] == "grid":
        yy, xx = np.mgrid[0:h, 0:w]
        weave = (np.sin(xx * 2 * math.pi / 12) * np.sin(yy * 2 * math.pi / 12)) > 0
        img[weave] = img[weave] * 0.5 + np.array((60, 120, 200), np.float32) * 0.5
        c["period"] = (12, 12)
    img = np.clip(img, 0, 255).astype(np.uint8)
    mask = hole_mask(w, h, c["cx"], c["cy"], c["hole"], c["shape"])
    return img, mask, dist


def band_profile(img, truth_img, dist, mask, c):
    """Centre offset (pixels) and width ratio of the band inside the hole, measured across it."""
    colour = np.array((40, 35, 150) if c["kind"] == "band" else (40, 150, 60), np.float32)
    background = np.median(truth_img[np.abs(dist) > c["width"] + 4].reshape(-1, 3), axis=0)
    # Per pixel: how much of the band colour it holds (0 background, 1 band), along the axis
    # from background to band.
    axis = colour - background
    share = ((img.astype(np.float32) - background) @ axis) / float(axis @ axis)
    h, w = mask.shape
    inside = mask > 0
    # Sample lines across the band: group hole pixels by their position along the band.
    yy, xx = np.mgrid[0:h, 0:w]
    if c["kind"] == "band":
        a = math.radians(c["angle"])
        along = (xx + 0.5 - c["cx"]) * math.cos(a) + (yy + 0.5 - c["cy"]) * math.sin(a)
    else:
        ox, oy = c["cx"] + c["side"] * c["radius"], c["cy"]
        along = np.arctan2(yy + 0.5 - oy, xx + 0.5 - ox) * c["radius"]
    offsets, widths = [], []
    near = inside & (np.abs(dist) < c["width"] * 2 + 6)
    bins = np.floor(along[near]).astype(int)
    d = dist[near]
    s = share[near]
    for b in np.unique(bins):
        sel = bins == b
        # Only lines whose whole cross-section lies in the hole.
        if sel.sum() < 2 * c["width"] + 8:
            continue
        on = s[sel] > 0.5
        if not on.any():
            offsets.append(float(c["width"]))
            widths.append(0.0)
            continue
        offsets.append(abs(float(d[sel][on].mean())))
        widths.append(float(on.sum()))
    if not offsets:
        return None, None, None
    # A cross-section is broken when the band is missing, thinned or widened by half, or moved by
    # more than half its width.
    broken = sum(1 for o, wd in zip(offsets, widths)
                 if o > c["width"] / 2 or wd < 0.5 * c["width"] or wd > 1.5 * c["width"]) / len(offsets)
    return statistics.median(offsets), statistics.median(widths) / c["width"], broken


def regularity(img, mask, period):
    """Mean absolute difference of the hole against the picture one period away (lower is regular)."""
    px, py = period
    inside = mask > 0
    f = img.astype(np.float32)
    shifted = np.roll(np.roll(f, px, axis=1), py, axis=0)
    shifted2 = np.roll(np.roll(f, -px, axis=1), -py, axis=0)
    diff = np.minimum(np.abs(f - shifted).mean(axis=2), np.abs(f - shifted2).mean(axis=2))
    return float(diff[inside].mean())


def ranks(values):
    order = sorted(range(len(values)), key=lambda i: values[i])
    r = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            r[order[k]] = (i + j) / 2.0
        i = j + 1
    return r


def order_correlation(stderr, mask):
    """Spearman correlation of the patch number with the target's distance to the hole's edge."""
    import re
    targets = [(int(x), int(y)) for x, y in re.findall(r"target \((-?\d+), (-?\d+)\)", stderr)]
    if len(targets) < 3:
        return None
    depth = cv2.distanceTransform((mask > 0).astype(np.uint8), cv2.DIST_L2, 5)
    d = [float(depth[y, x]) for x, y in targets]
    a, b = ranks(list(range(len(d)))), ranks(d)
    ma, mb = statistics.mean(a), statistics.mean(b)
    cov = sum((p - ma) * (q - mb) for p, q in zip(a, b))
    va = math.sqrt(sum((p - ma) ** 2 for p in a))
    vb = math.sqrt(sum((q - mb) ** 2 for q in b))
    return cov / (va * vb) if va > 0 and vb > 0 else None


def psnr(a, b, mask):
    inside = mask > 0
    d = a.astype(np.float64)[inside] - b.astype(np.float64)[inside]
    mse = float((d * d).mean())
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        i = args.index("--")
        extra = args[i + 1:]
        args = args[:i]

    engine = option(args, "--engine", "core")
    kinds = option(args, "--cases", "stripe,stem,texture").split(",")
    tag = option(args, "--tag", "run")
    seed_offset = int(option(args, "--seed-offset", "0"))
    order = "--order" in args
    args = [a for a in args if a != "--order"]
    env = dict(os.environ)
    if order:
        env["QT_LOGGING_RULES"] = "lib.restore.order.debug=true"
    if len(args) < 2:
        print(__doc__)
        return 1
    build, work = args[0], args[1]
    os.makedirs(work, exist_ok=True)
    cli = os.path.join(build, "bench", "restore_cli", "restore_cli")
    results = {}
    for c in cases(kinds):
        c["seed"] += seed_offset
        img, mask, dist = make(c)
        src = os.path.join(work, c["name"] + ".png")
        mpath = os.path.join(work, c["name"] + "-mask.png")
        out = os.path.join(work, f"{c['name']}-{engine}-{tag}.png")
        cv2.imwrite(src, img[..., ::-1])
        cv2.imwrite(mpath, mask)
        r = subprocess.run([cli, "--engine", engine, "--image", src, "--mask", mpath, "--out", out] + extra,
                           capture_output=True, text=True, env=env)
        if r.returncode != 0:
            print(f"{c['name']:<28} failed: {r.stderr.strip()[-200:]}")
            continue
        got = cv2.imread(out)[..., ::-1]
        row = {"psnr": psnr(got, img, mask)}
        if order:
            row["order"] = order_correlation(r.stderr, mask)
        if dist is not None:
            row["offset"], row["width"], row["broken"] = band_profile(img if tag == "truth" else got, img, dist, mask, c)
        if "period" in c:
            row["regular"] = regularity(got, mask, c["period"])
            row["regular_truth"] = regularity(img, mask, c["period"])
        results[c["name"]] = row
        # Crop: truth | result, around the hole, 2x for looking at.
        x0, y0 = max(0, c["cx"] - c["hole"]), max(0, c["cy"] - c["hole"])
        x1, y1 = min(c["w"], c["cx"] + c["hole"]), min(c["h"], c["cy"] + c["hole"])
        strip = np.concatenate([img[y0:y1, x0:x1], np.full((y1 - y0, 4, 3), 255, np.uint8), got[y0:y1, x0:x1]], axis=1)
        cv2.imwrite(os.path.join(work, f"crop-{c['name']}-{engine}-{tag}.png"), strip[..., ::-1])
        text = f"{c['name']:<28} psnr={row['psnr']:6.2f}"
        if "offset" in row and row["offset"] is not None:
            text += f" offset={row['offset']:5.2f}px width={row['width']:4.2f} broken={row['broken']:4.2f}"
        if row.get("order") is not None:
            text += f" order~depth={row['order']:5.2f}"
        if "regular" in row:
            text += f" regular={row['regular']:5.2f} (truth {row['regular_truth']:5.2f})"
        print(text, flush=True)
    for group in ("stripe", "stem", "texture", "wideband", "softband"):
        rows = [r for n, r in results.items() if n.startswith(group)]
        if not rows:
            continue
        text = f"{group:<8} n={len(rows):2d} psnr mean={statistics.mean(r['psnr'] for r in rows):6.2f}"
        off = [r["offset"] for r in rows if r.get("offset") is not None]
        if off:
            text += (f" offset median={statistics.median(off):5.2f}"
                     f" width median={statistics.median(r['width'] for r in rows if r.get('width') is not None):4.2f}"
                     f" broken mean={statistics.mean(r['broken'] for r in rows if r.get('broken') is not None):4.2f}")
        orders = [r["order"] for r in rows if r.get("order") is not None]
        if orders:
            text += f" order~depth median={statistics.median(orders):5.2f}"
        print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
