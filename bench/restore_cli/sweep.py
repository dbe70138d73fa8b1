#!/usr/bin/python3
"""Runs one engine with several sets of options on the measurement holes (measuring only).

usage: sweep.py BUILD_DIR WORK_DIR KIND ENGINE [--images A,B,...] [--jobs N] VARIANT...

WORK_DIR is a folder that measure.py filled (WORK_DIR/<image>/image.png and <kind>.png). Each
VARIANT is one string of restore_cli options ("" for the defaults, "--patch-size 1", ...). Every
variant runs on every image (all of WORK_DIR's images unless --images names some), N at a time
(default 3: the machine is shared); restore_measure scores each result. Prints, per variant, the
medians of PSNR, gradient ratio, coherence and seconds, then the PSNR of each image. Results go
to WORK_DIR/sweep/<image>-<kind>-<engine>-<variant>.png.
"""
import os
import re
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from measure import fields, option


def main():
    args = sys.argv[1:]
    images = option(args, "--images", "")
    jobs = int(option(args, "--jobs", "3"))
    if len(args) < 5:
        print(__doc__)
        return 1
    build, work, kind, engine, variants = args[0], args[1], args[2], args[3], args[4:]
    tools = os.path.join(build, "bench", "restore_cli")
    if images:
        stems = images.split(",")
    else:
        stems = sorted(d for d in os.listdir(work) if os.path.exists(os.path.join(work, d, kind + ".png")))
    out_dir = os.path.join(work, "sweep")
    os.makedirs(out_dir, exist_ok=True)

    def one(variant, stem):
        folder = os.path.join(work, stem)
        name = re.sub("[^A-Za-z0-9]+", "_", variant).strip("_") or "defaults"
        out = os.path.join(out_dir, f"{stem}-{kind}-{engine}-{name}.png")
        cmd = [os.path.join(tools, "restore_cli"), "--engine", engine, "--image", os.path.join(folder, "image.png"),
               "--mask", os.path.join(folder, kind + ".png"), "--out", out] + variant.split()
        ran = subprocess.run(cmd, capture_output=True, text=True)
        result = {"t": fields(ran.stdout).get("time_s", "nan")}
        if ran.returncode == 0 and os.path.exists(out):
            score = subprocess.run([os.path.join(tools, "restore_measure"), "score", os.path.join(folder, "image.png"),
                                    out, os.path.join(folder, kind + ".png")], capture_output=True, text=True)
            result.update(fields(score.stdout))
        return variant, stem, result

    with ThreadPoolExecutor(max(1, jobs)) as pool:
        results = list(pool.map(lambda a: one(*a), [(v, s) for v in variants for s in stems]))

    def median(rows, key):
        values = [float(r[key]) for r in rows if r.get(key, "nan") != "nan"]
        return statistics.median(values) if values else float("nan")

    for v in variants:
        rows = [r for variant, _, r in results if variant == v]
        each = " ".join(f"{s}:{r.get('psnr_db', 'failed')}" for variant, s, r in results if variant == v)
        print(f"{kind} {engine} [{v}] psnr={median(rows, 'psnr_db'):.2f} grad={median(rows, 'gradient_ratio'):.2f} "
              f"coh={median(rows, 'coherence'):.3f} t={median(rows, 't'):.2f}  {each}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
