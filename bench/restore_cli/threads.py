#!/usr/bin/python3
"""Times one engine on one picture and hole at several thread counts (measuring only).

usage: threads.py BUILD_DIR WORK_DIR IMAGE MASK [--engine core_v3] [--threads 1,15] [--runs 3]
                  [--baseline OTHER_BUILD_DIR] [restore_cli options after --]

Runs restore_cli --threads N for every N, the counts interleaved round after round (a change of
the machine's load then falls on all of them alike), and prints per count the least wall time of
the runs, the CPU time of that run, the load average (1 minute) beside each run, and the ratio of
the first count's time to each. Every output must hold the same bytes as the first one; with
--baseline, OTHER_BUILD_DIR's restore_cli (say a build of main) runs once at the first count and
its output is held against them too. Exit code 1 when any run fails or any output differs.
On a shared machine, read the ratios beside the load: a pool thread that waits for a core makes
the parallel path look slower than it is.
"""
import filecmp
import os
import sys

from measure import fields, option, run


def cli(build):
    return os.path.join(build, "bench", "restore_cli", "restore_cli")


def load_average():
    return os.getloadavg()[0]


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    engine = option(args, "--engine", "core_v3")
    counts = [int(n) for n in option(args, "--threads", "1,15").split(",") if n]
    runs = int(option(args, "--runs", "3"))
    baseline = option(args, "--baseline", "")
    if len(args) != 4 or not counts or runs < 1:
        print(__doc__)
        return 1
    build, work, image, mask = args
    os.makedirs(work, exist_ok=True)

    def fill(tool, threads, out):
        cmd = [tool, "--engine", engine, "--image", image, "--mask", mask, "--out", out, "--threads", str(threads)]
        before = load_average()
        code, text, err, wall, cpu = run(cmd + extra)
        r = fields(text)
        if code != 0:
            print(f"threads={threads} failed: {err.strip()[-300:]}")
            return None
        return float(r.get("time_s", wall)), float(r.get("cpu_s", cpu)), before

    times = {n: [] for n in counts}
    failed = False
    for round_ in range(runs):
        for n in counts:
            out = os.path.join(work, f"threads-{n}-run-{round_}.png")
            result = fill(cli(build), n, out)
            if result is None:
                failed = True
                continue
            times[n].append(result)
            print(f"round {round_} threads={n:2d} time_s={result[0]:8.3f} cpu_s={result[1]:8.3f} load={result[2]:5.2f}")
    reference = os.path.join(work, f"threads-{counts[0]}-run-0.png")
    outputs = [os.path.join(work, f"threads-{n}-run-{r}.png") for n in counts for r in range(runs)]
    if baseline:
        out = os.path.join(work, "baseline.png")
        if fill(cli(baseline), counts[0], out) is None:
            failed = True
        outputs.append(out)
    differ = [o for o in outputs if os.path.exists(o) and not filecmp.cmp(reference, o, shallow=False)]
    first = min(t[0] for t in times[counts[0]]) if times[counts[0]] else 0.0
    for n in counts:
        if not times[n]:
            continue
        best = min(times[n])
        loads = " ".join(f"{t[2]:.1f}" for t in times[n])
        ratio = first / best[0] if best[0] > 0 else 0.0
        print(f"threads={n:2d} min_time_s={best[0]:8.3f} cpu_s={best[1]:8.3f} ratio={ratio:5.2f} loads={loads}")
    print("bytes=" + ("same" if not differ else "differ " + " ".join(os.path.basename(o) for o in differ)))
    return 1 if failed or differ else 0


if __name__ == "__main__":
    sys.exit(main())
