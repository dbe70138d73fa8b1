#!/usr/bin/python3
"""Runs measure.py on several hole sets at once and compares runs over all of them (measuring only).

usage: hole_sets.py BUILD_DIR WORK_ROOT TAG IMAGE... [--engine core] [--kinds object] [--sets 0,1,2]
       hole_sets.py --compare WORK_ROOT BASE_TAG TAG... [--engine core] [--kind object]

The first form runs measure.py once per hole set (RESTORE_MEASURE_SEED=N), all sets at the same
time, each in WORK_ROOT/TAG/set-N with --no-crops and no peers. Every run gets its own folder:
two runs in one folder overwrite each other's fills before they are scored. The holes depend only
on the set and the picture's size, so every tag sees the same holes.
--compare prints, per set and over all sets, the median and mean PSNR, the median gradient ratio
and coherence of each TAG, and the pictures whose PSNR moved by 0.3 dB or more from BASE_TAG's.
Object holes swing with the fill's path: judge a change on all sets, not one.
"""
import os
import statistics
import subprocess
import sys

from measure import load, option


def results(root, tag, engine, kind):
    """{set: {image: (psnr, gradient ratio, coherence)}} of one tag."""
    folder = os.path.join(root, tag)
    sets = {}
    if not os.path.isdir(folder):
        return sets
    for name in sorted(os.listdir(folder)):
        if not name.startswith("set-"):
            continue
        rows = {}
        for r in load(os.path.join(folder, name, "results.tsv")):
            if r["tag"] == tag and r["engine"] == engine and r["kind"] == kind and r["psnr_db"] not in ("", "nan"):
                rows[r["image"]] = (float(r["psnr_db"]), float(r["gradient_ratio"]), float(r["coherence"]))
        sets[name] = rows
    return sets


def line(label, rows):
    p = [v[0] for v in rows]
    g = [v[1] for v in rows]
    c = [v[2] for v in rows]
    return (f"{label:<8} n={len(p):3d} psnr median={statistics.median(p):6.2f} mean={statistics.mean(p):6.2f} "
            f"grad={statistics.median(g):5.2f} coh={statistics.median(c):6.3f}")


def compare(root, base, tags, engine, kind):
    before = results(root, base, engine, kind)
    for tag in [base] + tags:
        print(f"tag {tag}")
        everything = []
        for name, rows in results(root, tag, engine, kind).items():
            if not rows:
                continue
            everything += rows.values()
            moved = " ".join(f"{image}{rows[image][0] - before[name][image][0]:+.1f}" for image in sorted(rows)
                             if image in before.get(name, {}) and abs(rows[image][0] - before[name][image][0]) >= 0.3)
            print(f"  {line(name, list(rows.values()))}  {moved}")
        if everything:
            print(f"  {line('all', everything)}")


def main():
    args = sys.argv[1:]
    engine = option(args, "--engine", "core")
    if args and args[0] == "--compare":
        kind = option(args, "--kind", "object")
        if len(args) < 3:
            print(__doc__)
            return 1
        compare(args[1], args[2], args[3:], engine, kind)
        return 0
    kinds = option(args, "--kinds", "object")
    sets = [s for s in option(args, "--sets", "0,1,2").split(",") if s]
    if len(args) < 4:
        print(__doc__)
        return 1
    build, root, tag, images = args[0], args[1], args[2], args[3:]
    here = os.path.dirname(os.path.abspath(__file__))
    runs = []
    for s in sets:
        work = os.path.join(root, tag, f"set-{s}")
        os.makedirs(work, exist_ok=True)
        env = dict(os.environ, RESTORE_MEASURE_SEED=s)
        cmd = ["/usr/bin/python3", os.path.join(here, "measure.py"), build, work] + images + [
            "--engines", engine, "--peers", "", "--kinds", kinds, "--no-crops", "--tag", tag]
        log = open(os.path.join(work, "measure.log"), "w")
        runs.append((subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT), log))
    failed = 0
    for process, log in runs:
        failed += process.wait() != 0
        log.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
