#!/usr/bin/python3
"""Splits the error of filled holes by the picture's structure around each hole pixel (measuring only).

usage: error_split.py WORK_DIR IMAGE KIND METHOD...

Reads what measure.py left in WORK_DIR/IMAGE/: the original (image.png), the hole mask (KIND.png)
and each method's result (KIND-METHOD.png). Every hole pixel falls in one class by the structure
tensor of the original (sigma 4 px) beside that of the blurred mask:
  flat      gradient energy below the hole's median;
  parallel  a coherent edge or stripe running along the hole (the hardest case for a copy taken
            from beside the hole: it lands off the structure's course);
  across    a coherent structure crossing the hole;
  other     oblique or incoherent detail.
For each class and method: the pixel count, the mean squared error (8-bit levels, channels
averaged) and the class's share of the gap to the first method named.
"""
import sys

import cv2
import numpy as np


def tensor(gx, gy, sigma):
    blur = lambda a: cv2.GaussianBlur(a, (0, 0), sigma)
    return blur(gx * gx), blur(gy * gy), blur(gx * gy)


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    folder = f"{argv[1]}/{argv[2]}"
    kind, methods = argv[3], argv[4:]
    original = cv2.imread(f"{folder}/image.png").astype(np.float64)
    hole = cv2.imread(f"{folder}/{kind}.png", cv2.IMREAD_GRAYSCALE) > 0
    grey = cv2.cvtColor(original.astype(np.float32), cv2.COLOR_BGR2GRAY).astype(np.float64)
    sigma = 4.0
    jxx, jyy, jxy = tensor(cv2.Sobel(grey, cv2.CV_64F, 1, 0), cv2.Sobel(grey, cv2.CV_64F, 0, 1), sigma)
    soft = cv2.GaussianBlur(hole.astype(np.float64), (0, 0), 2.0)
    mxx, myy, mxy = tensor(cv2.Sobel(soft, cv2.CV_64F, 1, 0), cv2.Sobel(soft, cv2.CV_64F, 0, 1), sigma)
    # Angle between the picture's dominant gradient and the mask's: near 0 the structure runs
    # along the hole (both gradients point across it).
    cos2 = np.cos(0.5 * np.arctan2(2 * jxy, jxx - jyy) - 0.5 * np.arctan2(2 * mxy, mxx - myy)) ** 2
    energy = jxx + jyy
    coherent = np.sqrt((jxx - jyy) ** 2 + 4 * jxy ** 2) / (energy + 1e-9) > 0.4
    strong = energy > np.median(energy[hole])
    classes = {
        "flat": hole & ~strong,
        "parallel": hole & strong & coherent & (cos2 > 0.75),
        "across": hole & strong & coherent & (cos2 < 0.25),
    }
    classes["other"] = hole & ~(classes["flat"] | classes["parallel"] | classes["across"])
    errors = {}
    for m in methods:
        result = cv2.imread(f"{folder}/{kind}-{m}.png")
        if result is None:
            print(f"no result {folder}/{kind}-{m}.png")
            return 1
        errors[m] = ((result.astype(np.float64) - original) ** 2).sum(2) / 3
    first = methods[0]
    print(f"{argv[2]} {kind}: " + "  ".join(f"{m} {10 * np.log10(255 ** 2 / errors[m][hole].mean()):.2f} dB" for m in methods))
    for name, sel in classes.items():
        row = f"  {name:9s} n={int(sel.sum()):7d}"
        for m in methods:
            row += f"  {m} mse={errors[m][sel].mean() if sel.any() else 0:8.1f}"
            if m != first:
                gap = errors[first][hole].sum() - errors[m][hole].sum()
                share = (errors[first][sel].sum() - errors[m][sel].sum()) / gap if gap else 0.0
                row += f" (share of gap {share:5.2f})"
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
