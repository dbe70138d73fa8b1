#!/usr/bin/env bash
# A layered PSD through the editor binary on a virtual display: open the file (the retouching
# editor merges its layers into the one it edits), Ctrl+S to a new PSD, close. psd-tools reads the
# saved file: whatever layers it holds decode and its merged image is psd-tools' composite of the
# original's layers (the original's own merged image, ImageMagick's, is its first layer); and
# ImageMagick reads the same merged image as psd-tools. Every wait is for a condition (a window, a trace, a
# file).
#   psd_xvfb.sh PENTIMORE LAYERED.psd
set -euo pipefail

binary="$1" layered="$2"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session
cp "$layered" "$work/layers.psd"


window=""
start "$work/layers.psd"
wait_for 60 "the main window with the file" has_main_window 'layers\.psd'
window="$(main_window 'layers\.psd')"
wait_for 60 "the picture on screen" more_than "PUI.view" 0
save_as "$work/saved.psd"
close_editor
[[ -n "${ORVEX_E2E_DEBUG:-}" ]] && cp "$work/saved.psd" "$ORVEX_E2E_DEBUG/psd_saved.psd"

/usr/bin/python3 - "$work/layers.psd" "$work/saved.psd" <<'PY' || fail "psd-tools does not read the saved file as the original"
import sys
from psd_tools import PSDImage
original, saved = PSDImage.open(sys.argv[1]), PSDImage.open(sys.argv[2])
layers = list(saved.descendants())
for l in layers:
    if not l.is_group() and l.width > 0:
        assert l.numpy() is not None, l.name
print('saved layers:', [l.name for l in layers], 'original:', [l.name for l in original.descendants()])
assert (saved.width, saved.height) == (original.width, original.height)
import numpy
a = numpy.asarray(original.composite(force=True).convert('RGB'), dtype=int)
b = numpy.asarray(saved.topil().convert('RGB'), dtype=int)
assert numpy.abs(a - b).max() <= 2, numpy.abs(a - b).max()
open(sys.argv[2] + '.rgb', 'wb').write(b.astype(numpy.uint8).tobytes())
PY
convert "$work/saved.psd[0]" -alpha off -depth 8 rgb:"$work/saved.rgb"
/usr/bin/python3 - "$work/saved.psd.rgb" "$work/saved.rgb" <<'PY' || fail "ImageMagick and psd-tools read different merged images"
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
assert len(a) == len(b), (len(a), len(b))
worst = max(abs(x - y) for x, y in zip(a, b))
print('largest difference of the merged images:', worst)
assert worst == 0
PY
echo "OK"
