#!/usr/bin/env python3
"""Runs restore_cli over the four hole kinds of one photograph and prints one line per kind.

usage: measure.py BUILD_DIR IMAGE WORK_DIR [extra restore_cli options...]
"""
import os
import re
import subprocess
import sys


def run(cmd):
    out = subprocess.run(cmd, check=False, capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
    return out.returncode, out.stdout


def fields(text):
    return dict(re.findall(r"(\w+)=(\S+)", text))


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 1
    build, image, work = sys.argv[1:4]
    extra = sys.argv[4:]
    tools = os.path.join(build, "bench", "restore_cli")
    cli, measure = os.path.join(tools, "restore_cli"), os.path.join(tools, "restore_measure")
    if run([measure, "masks", image, work])[0]:
        return 1
    print(f"{'holes':<10} {'hole_px':>8} {'psnr_db':>8} {'ssim':>6} {'grad':>6} {'time_s':>7} {'ms/hole_Mpx':>11} "
          f"{'rss_MB':>7} {'outside':>7}")
    for kind in ("scratches", "spots", "strokes", "object"):
        mask = os.path.join(work, kind + ".png")
        out = os.path.join(work, kind + "-result.png")
        code, text = run([cli, "--engine", "core", "--image", image, "--mask", mask, "--out", out] + extra)
        if code:
            print(f"{kind:<10} failed ({code})")
            continue
        r = fields(text)
        code, text = run([measure, "score", image, out, mask])
        s = fields(text)
        print(f"{kind:<10} {s.get('hole_pixels', '?'):>8} {s.get('psnr_db', '?'):>8} {s.get('ssim', '?'):>6} {s.get('gradient_ratio', '?'):>6} "
              f"{r.get('time_s', '?'):>7} {r.get('ms_per_hole_mpx', '?'):>11} {r.get('peak_rss_mb', '?'):>7} "
              f"{s.get('changed_outside', '?'):>7}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
