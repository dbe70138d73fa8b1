#!/usr/bin/python3
"""Scores the restoration engines and public peers on holes of every kind (measuring only).

usage: measure.py BUILD_DIR WORK_DIR IMAGE... [--engines core,core_v3,line,spot] [--peers patchmatch,telea,biharmonic,telea_disc]
                  [--kinds scratches,spots,strokes,object] [--tag TAG] [--no-crops]
       measure.py --summary WORK_DIR [--tag TAG] [--split-mp 1.5]

For every image, restore_measure makes the four hole masks (scratches, spots of 5-80 px, broad
strokes, one irregular object blob); every engine and peer fills every kind it is meant for (the
line tool scratches, the spot tool spots, both with --auto as a user would place them), and
restore_measure scores each result: PSNR, SSIM, gradient ratio and patch coherence inside the
hole, seconds per hole megapixel and the cores used (CPU time over wall time of the fill). Rows
go to WORK_DIR/results.tsv (a rerun replaces its rows); crops to look at go to
WORK_DIR/<image>/crops-<kind>/. The holes are the same on every run for a picture of a given
size; RESTORE_MEASURE_SEED=N in the environment draws another set (use another WORK_DIR for it),
for more samples of a kind whose figures swing with the fill's path. --summary prints the medians per engine and hole kind, for the
images up to --split-mp megapixels and, in brackets, the larger ones.

The peers: G'MIC's multi-scale PatchMatch inpainting (Debian's gmic), OpenCV's Telea inpainting
and scikit-image's biharmonic fill (bench/restore_cli/peers.py). Every method gets the picture with
its holes painted over. telea_disc is Telea on the region the spot tool rewrote (the hole and the
margin of its discs around it, KIND-healed.png; list it after the spot engine), scored on the hole
as every method is: the spot tool heals its whole disc, Telea only the hole, and the 1-2 px of
true pixels the disc takes in beyond the hole weigh on the hole's rim.
"""
import csv
import os
import re
import resource
import statistics
import subprocess
import sys
import time

KINDS = ("scratches", "spots", "strokes", "object")
# The kinds a method is meant for (the others fill every kind); telea_disc takes its region from
# the spot tool's discs, which only the spots have.
ENGINE_KINDS = {"line": ("scratches",), "spot": ("spots",), "telea_disc": ("spots",)}
FIELDS = ("tag", "image", "mp", "kind", "engine", "hole_px", "psnr_db", "ssim", "gradient_ratio", "coherence",
          "time_s", "s_per_hole_mp", "cores", "status")


def run(cmd, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = subprocess.run(cmd, check=False, capture_output=True, text=True, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out.returncode, out.stdout, out.stderr, wall, cpu


def fields(text):
    return dict(re.findall(r"(\w+)=(\S+)", text))


def paint(measure_dir, image, mask, out):
    """The picture with the hole painted magenta, as restore_cli paints it."""
    import cv2
    import numpy as np
    img = cv2.imread(image, cv2.IMREAD_COLOR)
    m = cv2.imread(mask, cv2.IMREAD_GRAYSCALE) > 0
    img[m] = (255, 0, 255)  # BGR magenta
    cv2.imwrite(out, img)


def healed_region(image, mask, out):
    """The region the spot tool rewrote: the hole and every pixel its fill changed (the margin of
    its discs around the hole). Written beside OUT; None without the spot fill."""
    import cv2
    import numpy as np
    folder, kind = os.path.dirname(out), os.path.splitext(os.path.basename(mask))[0]
    spot = cv2.imread(os.path.join(folder, f"{kind}-spot.png"), cv2.IMREAD_COLOR)
    truth = cv2.imread(image, cv2.IMREAD_COLOR)
    hole = cv2.imread(mask, cv2.IMREAD_GRAYSCALE)
    if spot is None or truth is None or hole is None or spot.shape != truth.shape:
        return None
    region = ((hole > 0) | (spot != truth).any(axis=2)).astype(np.uint8) * 255
    path = os.path.join(folder, f"{kind}-healed.png")
    cv2.imwrite(path, region)
    return path


def fill(method, build, image, painted, mask, out):
    """Runs one engine or peer; returns (ok, fill seconds, cores, message)."""
    tools = os.path.join(build, "bench", "restore_cli")
    here = os.path.dirname(os.path.abspath(__file__))
    if method in ("core", "core_v3", "line", "spot", "patch"):
        cmd = [os.path.join(tools, "restore_cli"), "--engine", method, "--image", image, "--mask", mask, "--out", out]
        if method in ENGINE_KINDS or method == "patch":
            cmd.append("--auto")
        code, text, err, wall, cpu = run(cmd)
        r = fields(text)
        seconds = float(r.get("time_s", wall))
        cores = float(r.get("cpu_s", cpu)) / seconds if seconds > 0 else 0.0
        message = r.get("result", "?")
        if "calls" in r:
            message += f" calls={r['calls']} succeeded={r['succeeded']} still_marked={r.get('still_marked', '?')}"
        return code == 0, seconds, cores, message + ("" if code == 0 else " " + err.strip().replace("\n", " ")[-200:])
    if method == "patchmatch":
        cmd = ["gmic", "-v", "-", painted, mask, "inpaint_matchpatch[0]", "[1],0,9,10,5,0", "remove[1]", "o", out]
        code, text, err, wall, cpu = run(cmd)
        return code == 0 and os.path.exists(out), wall, cpu / wall if wall > 0 else 0.0, "ok" if code == 0 else err[-200:]
    if method in ("telea", "biharmonic", "telea_disc"):
        region = mask
        if method == "telea_disc":
            region = healed_region(image, mask, out)
            if region is None:
                return False, 0.0, 0.0, "no spot fill to take the healed discs from (run the spot engine first)"
        code, text, err, wall, cpu = run(["/usr/bin/python3", os.path.join(here, "peers.py"), method.split("_")[0],
                                          painted, region, out])
        r = fields(text)
        seconds = float(r.get("time_s", wall))
        cores = float(r.get("cpu_s", cpu)) / seconds if seconds > 0 else 0.0
        return code == 0, seconds, cores, "ok" if code == 0 else err[-200:]
    return False, 0.0, 0.0, "unknown method"


def load(path):
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def save(path, rows):
    with open(path + ".tmp", "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=FIELDS, delimiter="\t")
        w.writeheader()
        for r in rows:
            w.writerow({k: r.get(k, "") for k in FIELDS})
    os.replace(path + ".tmp", path)


def option(args, name, default):
    if name in args:
        i = args.index(name)
        value = args[i + 1]
        del args[i:i + 2]
        return value
    return default


def meant_for(method, kind):
    return method not in ENGINE_KINDS or kind in ENGINE_KINDS[method]


def summary(work, tag, split):
    # rows of a method on a kind it is not meant for (left by older runs) are no failures of it
    rows = [r for r in load(os.path.join(work, "results.tsv"))
            if (tag is None or r["tag"] == tag) and meant_for(r["engine"], r["kind"])]
    engines = []
    for r in rows:
        if r["engine"] not in engines:
            engines.append(r["engine"])

    def med(values):
        values = [float(v) for v in values if v not in ("", "nan")]
        return statistics.median(values) if values else None

    def cell(rs, key, fmt):
        small = med([r[key] for r in rs if float(r["mp"]) <= split])
        large = med([r[key] for r in rs if float(r["mp"]) > split])
        text = (fmt % small) if small is not None else "-"
        if large is not None:
            text += " (" + (fmt % large) + ")"
        return text

    print(f"medians over images <= {split} MP (larger ones in brackets); tag {tag or 'all'}")
    print("| engine | kind | n | PSNR dB | gradient ratio | coherence | s per hole MP | cores | failed |")
    print("|---|---|---|---|---|---|---|---|---|")
    for e in engines:
        for k in KINDS:
            rs = [r for r in rows if r["engine"] == e and r["kind"] == k]
            if not rs:
                continue
            failed = sum(1 for r in rs if r["status"] != "ok")
            print(f"| {e} | {k} | {len(rs)} | {cell(rs, 'psnr_db', '%.1f')} | {cell(rs, 'gradient_ratio', '%.2f')} | "
                  f"{cell(rs, 'coherence', '%.2f')} | {cell(rs, 's_per_hole_mp', '%.1f')} | {cell(rs, 'cores', '%.1f')} | "
                  f"{failed} |")


def main():
    args = sys.argv[1:]
    if args and args[0] == "--summary":
        work = args[1]
        tag = option(args, "--tag", None)
        split = float(option(args, "--split-mp", "1.5"))
        summary(work, tag, split)
        return 0
    engines = [e for e in option(args, "--engines", "core,core_v3,line,spot").split(",") if e]
    peers = [p for p in option(args, "--peers", "patchmatch,telea,biharmonic").split(",") if p]
    kinds = [k for k in option(args, "--kinds", ",".join(KINDS)).split(",") if k]
    tag = option(args, "--tag", "run")
    crops = "--no-crops" not in args
    args = [a for a in args if a != "--no-crops"]
    if len(args) < 3:
        print(__doc__)
        return 1
    build, work, images = args[0], args[1], args[2:]
    measure = os.path.join(build, "bench", "restore_cli", "restore_measure")
    table = os.path.join(work, "results.tsv")
    os.makedirs(work, exist_ok=True)
    for image in images:
        stem = os.path.splitext(os.path.basename(image))[0]
        folder = os.path.join(work, stem)
        os.makedirs(folder, exist_ok=True)
        # Every method reads the same PNG (no second JPEG decoder).
        source = os.path.join(folder, "image.png")
        if not os.path.exists(source):
            import cv2
            cv2.imwrite(source, cv2.imread(image, cv2.IMREAD_COLOR))
        if run([measure, "masks", source, folder])[0]:
            print(f"{stem}: cannot make masks")
            continue
        import cv2
        h, w = cv2.imread(source, cv2.IMREAD_GRAYSCALE).shape
        mp = w * h / 1e6
        for kind in kinds:
            mask = os.path.join(folder, kind + ".png")
            painted = os.path.join(folder, kind + "-painted.png")
            paint(measure, source, mask, painted)
            results = []
            for method in engines + peers:
                if not meant_for(method, kind):
                    continue
                out = os.path.join(folder, f"{kind}-{method}.png")
                ok, seconds, cores, message = fill(method, build, source, painted, mask, out)
                row = {"tag": tag, "image": stem, "mp": f"{mp:.2f}", "kind": kind, "engine": method,
                       "time_s": f"{seconds:.3f}", "cores": f"{cores:.1f}", "status": "ok" if ok else "failed"}
                if os.path.exists(out):
                    code, text, err, _, _ = run([measure, "score", source, out, mask])
                    s = fields(text)
                    for key in ("hole_px", "psnr_db", "ssim", "gradient_ratio", "coherence"):
                        row[key] = s.get("hole_pixels" if key == "hole_px" else key, "")
                    if row["hole_px"]:
                        row["s_per_hole_mp"] = f"{seconds / (int(row['hole_px']) * 1e-6):.2f}"
                    results.append(f"{method}={out}")
                print(f"{stem:<14} {mp:5.2f} {kind:<9} {method:<10} psnr={row.get('psnr_db', '?'):>6} "
                      f"grad={row.get('gradient_ratio', '?'):>6} coh={row.get('coherence', '?'):>6} "
                      f"t={seconds:7.3f}s s/MP={row.get('s_per_hole_mp', '?'):>7} cores={cores:4.1f} {message}",
                      flush=True)
                rows = [r for r in load(table)
                        if not (r["tag"] == tag and r["image"] == stem and r["kind"] == kind and r["engine"] == method)]
                rows.append(row)
                save(table, rows)
            if crops and results:
                run([measure, "crops", source, mask, os.path.join(folder, "crops-" + kind)] + results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
