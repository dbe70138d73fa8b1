#!/usr/bin/env python3
"""Pixel checks of the view's end-to-end test, on binary PPM files (ImageMagick writes them).

  view_checks.py noise OUT.ppm W H
      writes a W x H picture of seeded noise: no two neighbours alike, so any offset, seam,
      stale tile or blur shows.
  view_checks.py half IN.ppm OUT.ppm
      the 2:1 box reduction of the view pyramid: (tl + tr + bl + br + 2) >> 2 per sample, an odd
      last column (row) of pairs (a + b + 1) >> 1, an odd corner copied.
  view_checks.py shown SCREEN.ppm EXPECTED.ppm [BLOCK]
      the screen's image area holds every expected pixel as a BLOCK x BLOCK square (1 unless
      given), exactly. The expected picture may be up to one block wider or higher than the
      screen area (a last column narrower than a screen pixel is not drawn).
  view_checks.py holes OUT.pam W H
      the noise picture with every other pixel, by a second noise, fully transparent.
  view_checks.py over IN.pam OUT.ppm BLOCK
      what the view shows of IN at BLOCK x BLOCK screen pixels a pixel: the opaque pixels, and
      the transparent ones as the checker of 8-pixel cells, white (255) at the picture's
      top-left, grey (214) beside, anchored to the picture whatever the scroll.
  view_checks.py differ A.ppm B.ppm
      the two pictures differ somewhere.
Exit status 0 when the check holds; the first mismatch is said.
"""
import sys

from check_pixels import read_ppm


def write_ppm(path, w, h, pixels):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(bytes(pixels))


def noise(out, w, h):
    state, pixels = 12345, bytearray(w * h * 3)
    for i in range(len(pixels)):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        pixels[i] = (state >> 16) & 255
    write_ppm(out, w, h, pixels)
    return 0


def holes(out, w, h):
    noise(out, w, h)
    _, _, rgb = read_ppm(out)
    state, pixels = 54321, bytearray()
    for i in range(w * h):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        pixels += rgb[i * 3:i * 3 + 3] + (b"\xff" if (state >> 16) & 1 else b"\x00")
    with open(out, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h))
        f.write(bytes(pixels))
    return 0


def over(src, out, block):
    with open(src, "rb") as f:
        data = f.read()
    end = data.index(b"ENDHDR\n") + 7
    head = dict(line.split(b" ", 1) for line in data[:end].split(b"\n")[1:-2])
    w, h, p = int(head[b"WIDTH"]), int(head[b"HEIGHT"]), data[end:]
    ow, oh = w * block, h * block
    q = bytearray(ow * oh * 3)
    for y in range(oh):
        for x in range(ow):
            j = ((y // block) * w + x // block) * 4
            if p[j + 3] == 255:
                q[(y * ow + x) * 3:(y * ow + x) * 3 + 3] = p[j:j + 3]
            else:
                v = 255 if ((x & 8) == 0) == ((y & 8) == 0) else 214
                q[(y * ow + x) * 3:(y * ow + x) * 3 + 3] = bytes((v, v, v))
    write_ppm(out, ow, oh, q)
    return 0


def half(src, out):
    w, h, p = read_ppm(src)
    hw, hh = (w + 1) // 2, (h + 1) // 2
    q = bytearray(hw * hh * 3)
    for y in range(hh):
        y0, y1 = 2 * y, min(2 * y + 1, h - 1)
        for x in range(hw):
            x0, x1 = 2 * x, min(2 * x + 1, w - 1)
            for c in range(3):
                a, b = p[(y0 * w + x0) * 3 + c], p[(y0 * w + x1) * 3 + c]
                d, e = p[(y1 * w + x0) * 3 + c], p[(y1 * w + x1) * 3 + c]
                # an odd edge repeats its sample: (2a + 2b + 2) >> 2 is the pair rule
                q[(y * hw + x) * 3 + c] = (a + b + d + e + 2) >> 2
    write_ppm(out, hw, hh, q)
    return 0


def shown(screen, expected, block):
    sw, sh, s = read_ppm(screen)
    ew, eh, e = read_ppm(expected)
    if not (0 <= ew * block - sw <= block and 0 <= eh * block - sh <= block):
        print(f"the screen area is {sw}x{sh}, the picture {ew}x{eh} in blocks of {block}")
        return 1
    for y in range(sh):
        row = (y // block) * ew
        for x in range(sw):
            i, j = (y * sw + x) * 3, (row + x // block) * 3
            if s[i:i + 3] != e[j:j + 3]:
                print(f"screen pixel ({x}, {y}) is {tuple(s[i:i + 3])}, "
                      f"picture pixel ({x // block}, {y // block}) {tuple(e[j:j + 3])}")
                return 1
    return 0


def differ(a_path, b_path):
    return 0 if read_ppm(a_path) != read_ppm(b_path) else 1


def main(argv):
    kind = argv[1] if len(argv) > 1 else ""
    if kind == "noise" and len(argv) == 5:
        return noise(argv[2], int(argv[3]), int(argv[4]))
    if kind == "holes" and len(argv) == 5:
        return holes(argv[2], int(argv[3]), int(argv[4]))
    if kind == "over" and len(argv) == 5:
        return over(argv[2], argv[3], int(argv[4]))
    if kind == "half" and len(argv) == 4:
        return half(argv[2], argv[3])
    if kind == "shown" and len(argv) in (4, 5):
        return shown(argv[2], argv[3], int(argv[4]) if len(argv) == 5 else 1)
    if kind == "differ" and len(argv) == 4:
        return differ(argv[2], argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
