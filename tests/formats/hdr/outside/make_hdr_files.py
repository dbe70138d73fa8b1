"""Radiance files as outside writers lay them out, each with the picture its reader should see.

Usage: make_hdr_files.py FOLDER, or make_hdr_files.py --decode FILE.hdr OUT.f32 (OpenCV's
picture of FILE.hdr, laid out as below). For each case NAME it writes NAME.hdr and NAME.f32: the
expected picture, row by row, as little-endian floats (width, height, then R G B per pixel).
OpenCV writes and decodes the files of its own writer; ImageMagick writes from a 16-bit PPM;
the rest are laid out here byte by byte and their pictures come from the Radiance formula
(mantissa + 0.5) * 2^(exponent - 136), so no case is judged by the reader under test.
"""
import subprocess
import sys

import cv2
import numpy as np

out = sys.argv[1]


def pattern(h, w):
    y, x = np.mgrid[0:h, 0:w]
    r = np.exp2((x % 23) - 8.0) * (1 + y / max(h, 1))
    g = np.where((x // 5) % 2 == 0, 0.5, 3.0) + 0 * y
    b = np.exp2(-((x + y) % 17) * 0.7) * 1e3
    img = np.stack([r, g, b], -1).astype(np.float32)
    img[0, : min(w, 3)] = 0  # black pixels: exponent 0
    return img


def save(name, data, picture):
    with open("%s/%s.hdr" % (out, name), "wb") as f:
        f.write(data)
    h, w = picture.shape[:2]
    with open("%s/%s.f32" % (out, name), "wb") as f:
        f.write(np.array([w, h], "<i4").tobytes() + picture.astype("<f4").tobytes())


def rgbe(img):
    m = img.max(-1)
    f, e = np.frexp(m)
    scale = np.where(m > 1e-32, f * 255.9999 / np.where(m > 0, m, 1), 0)
    mant = np.floor(img * scale[..., None]).clip(0, 255).astype(np.uint8)
    exp = np.where(m > 1e-32, e + 128, 0).astype(np.uint8)
    return np.concatenate([mant, exp[..., None]], -1)


def decoded(px):
    f = np.ldexp(1.0, px[..., 3].astype(np.int32) - 136)
    v = (px[..., :3].astype(np.float64) + 0.5) * f[..., None]
    return np.where(px[..., 3:4] == 0, 0, v).astype(np.float32)


def spans(plane, longest=127):
    # literal spans only, up to `longest` values each
    outb = bytearray()
    for at in range(0, len(plane), longest):
        part = plane[at : at + longest]
        outb.append(len(part))
        outb += bytes(part)
    return bytes(outb)


def rle(px, longest=127):
    data = bytearray()
    for row in px:
        w = row.shape[0]
        data += bytes([2, 2, w >> 8, w & 255])
        for p in range(4):
            data += spans(row[:, p], longest)
    return bytes(data)


def header(lines, res):
    return b"#?RADIANCE\n" + b"".join(l + b"\n" for l in lines) + b"\n" + res + b"\n"


def by_opencv(name, img):
    path = "%s/%s.hdr" % (out, name)
    assert cv2.imwrite(path, img[:, :, ::-1].copy())
    back = cv2.imread(path, cv2.IMREAD_UNCHANGED)[:, :, ::-1]
    with open(path, "rb") as f:
        save(name, f.read(), back)


def by_imagemagick(name, h, w):
    img = pattern(h, w)
    v = (np.clip(img / img.max(), 0, 1) * 65535 + 0.5).astype(">u2")
    ppm = "%s/%s.ppm" % (out, name)
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n65535\n" % (w, h) + v.tobytes())
    path = "%s/%s.hdr" % (out, name)
    subprocess.run(["convert", ppm, path], check=True)
    back = cv2.imread(path, cv2.IMREAD_UNCHANGED)[:, :, ::-1]
    with open(path, "rb") as f:
        save(name, f.read(), back)


if sys.argv[1] == "--decode":
    img = cv2.imread(sys.argv[2], cv2.IMREAD_UNCHANGED)
    if img is None:
        sys.exit("OpenCV does not read " + sys.argv[2])
    out = None
    h, w = img.shape[:2]
    with open(sys.argv[3], "wb") as f:
        f.write(np.array([w, h], "<i4").tobytes() + img[:, :, ::-1].astype("<f4").tobytes())
    sys.exit(0)

by_opencv("opencv-rle", pattern(33, 49))
by_opencv("opencv-narrow-flat", pattern(6, 5))
by_opencv("opencv-wide-flat", pattern(2, 33000))
by_imagemagick("imagemagick-rle", 33, 49)
by_imagemagick("imagemagick-narrow", 3, 7)

px = rgbe(pattern(9, 20))
pic = decoded(px)
std = b"-Y 9 +X 20"
save("flat-no-format", header([b"# made by hand"], std) + px.tobytes(), pic)
save("rle-exposure-colorcorr", header([b"FORMAT=32-bit_rle_rgbe", b"EXPOSURE=2.5", b"COLORCORR=1.0 0.9 1.1"], std) + rle(px), pic)
save("rle-xyze", header([b"FORMAT=32-bit_rle_xyze"], std) + rle(px), pic)
save("long-header-line", header([b"COMMENT=" + b"x" * 200000, b"FORMAT=32-bit_rle_rgbe"], std) + rle(px), pic)
save("rle-literal-128", header([b"FORMAT=32-bit_rle_rgbe"], b"-Y 2 +X 200") + rle(rgbe(pattern(2, 200)), 128), decoded(rgbe(pattern(2, 200))))
save("flat-trailing-newline", header([b"FORMAT=32-bit_rle_rgbe"], std) + px.tobytes() + b"\n", pic)
# The other orientations: the raster stored and the picture it stands for (a column of the
# picture per scanline when the first axis is X).
save("rle-plusY-plusX", header([], b"+Y 9 +X 20") + rle(px[::-1]), pic)
save("rle-minusY-minusX", header([], b"-Y 9 -X 20") + rle(px[:, ::-1]), pic)
save("rle-plusX-minusY", header([], b"+X 9 -Y 20") + rle(px), pic.transpose(1, 0, 2))
save("flat-minusX-plusY", header([], b"-X 9 +Y 20") + px.tobytes(), pic[::-1, ::-1].transpose(1, 0, 2))
