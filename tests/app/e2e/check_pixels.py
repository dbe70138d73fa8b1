#!/usr/bin/env python3
"""Pixel checks of the editor's end-to-end test, on binary PPM files (ImageMagick writes them).

  check_pixels.py shown SCREEN.ppm EXPECTED.ppm
      the screen's image area against the photo scaled to it: mean absolute difference per
      sample at most 12 and at least 95 % of the pixels within 48 of the photo.
  check_pixels.py levels SAVED.ppm ORIGINAL.ppm WHITE
      the saved image is the original through levels with the input white point WHITE (0..255)
      on every channel: round(255 * min(v / WHITE, 1)) for each sample, within 1.
  check_pixels.py saved SAVED.ppm ORIGINAL.ppm X Y
      the saved image has the original's size, differs somewhere within 80 pixels of (X, Y) and
      nowhere else.
"""
import sys


def read_header(data):
    """The four fields of a binary PPM or PGM header and where its samples start."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return fields, pos + 1


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = read_header(data)
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos:pos + w * h * 3]


def read_pair(a_path, b_path):
    """Both images, (width, height, a, b), or None, said, when their sizes differ."""
    aw, ah, a = read_ppm(a_path)
    bw, bh, b = read_ppm(b_path)
    if (aw, ah) != (bw, bh):
        print(f"sizes differ: {aw}x{ah} against {bw}x{bh}")
        return None
    return aw, ah, a, b


def shown(screen, expected):
    pair = read_pair(screen, expected)
    if not pair:
        return 1
    sw, sh, s, e = pair
    total, close = 0, 0
    for i in range(0, len(s), 3):
        d = max(abs(s[i] - e[i]), abs(s[i + 1] - e[i + 1]), abs(s[i + 2] - e[i + 2]))
        total += abs(s[i] - e[i]) + abs(s[i + 1] - e[i + 1]) + abs(s[i + 2] - e[i + 2])
        close += d <= 48
    mean = total / len(s)
    share = close / (sw * sh)
    print(f"shown image: mean difference {mean:.2f}, {share * 100:.1f} % of pixels close")
    return 0 if mean <= 12 and share >= 0.95 else 1


def saved(saved_path, original_path, cx, cy):
    pair = read_pair(saved_path, original_path)
    if not pair:
        return 1
    w, h, s, o = pair
    near, far = 0, 0
    for y in range(h):
        row = y * w * 3
        for x in range(w):
            i = row + x * 3
            if s[i:i + 3] != o[i:i + 3]:
                if abs(x - cx) <= 80 and abs(y - cy) <= 80:
                    near += 1
                else:
                    far += 1
    print(f"saved image: {near} pixels changed near ({cx}, {cy}), {far} elsewhere")
    return 0 if near > 0 and far == 0 else 1


def levels(saved_path, original_path, white):
    pair = read_pair(saved_path, original_path)
    if not pair:
        return 1
    w, h, s, o = pair
    worst, where = 0, 0
    for i in range(len(o)):
        want = int(min(o[i] / white, 1.0) * 255 + 0.5)
        d = abs(s[i] - want)
        if d > worst:
            worst, where = d, i
    print(f"levels white {white}: largest difference {worst} at sample {where}")
    return 0 if worst <= 1 else 1


if __name__ == "__main__":
    if sys.argv[1] == "shown":
        sys.exit(shown(sys.argv[2], sys.argv[3]))
    if sys.argv[1] == "levels":
        sys.exit(levels(sys.argv[2], sys.argv[3], float(sys.argv[4])))
    sys.exit(saved(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])))
