#!/usr/bin/python3
"""Public inpainting methods beside which the engines are measured (measuring only).

usage: peers.py telea|biharmonic IMAGE MASK OUT

IMAGE is the picture with its holes already painted over, MASK marks the holes (non-zero).
Telea is OpenCV's cv::inpaint (Debian's python3-opencv), the biharmonic fill is
scikit-image's inpaint_biharmonic (python3-skimage). Prints time_s=... and cpu_s=... of the fill alone.
"""
import sys
import time

import numpy as np


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 1
    method, image_path, mask_path, out_path = sys.argv[1:5]
    import cv2
    image = cv2.imread(image_path, cv2.IMREAD_COLOR)
    mask = cv2.imread(mask_path, cv2.IMREAD_GRAYSCALE)
    if image is None or mask is None or image.shape[:2] != mask.shape:
        sys.stderr.write("cannot read the image and mask, or their sizes differ\n")
        return 1
    hole = (mask > 0).astype(np.uint8)
    import resource
    usage = resource.getrusage(resource.RUSAGE_SELF)
    start = time.perf_counter()
    if method == "telea":
        # cv::inpaint leaves the picture's outermost pixels as they are: fill a mirrored border
        # with the picture, so that holes along the edge are filled like any other.
        pad = 8
        padded = cv2.copyMakeBorder(image, pad, pad, pad, pad, cv2.BORDER_REFLECT)
        padded_hole = cv2.copyMakeBorder(hole * 255, pad, pad, pad, pad, cv2.BORDER_REFLECT)
        out = cv2.inpaint(padded, padded_hole, 3, cv2.INPAINT_TELEA)[pad:-pad, pad:-pad]
    elif method == "biharmonic":
        from skimage.restoration import inpaint_biharmonic
        filled = inpaint_biharmonic(image.astype(np.float64) / 255.0, hole.astype(bool), channel_axis=-1)
        out = np.clip(filled * 255.0 + 0.5, 0, 255).astype(np.uint8)
    else:
        sys.stderr.write("unknown method " + method + "\n")
        return 1
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF)
    cpu = (after.ru_utime - usage.ru_utime) + (after.ru_stime - usage.ru_stime)
    cv2.imwrite(out_path, out)
    print(f"time_s={seconds:.3f} cpu_s={cpu:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
