#!/usr/bin/env bash
# Save As into several formats and open again, end to end with the editor binary on a virtual
# display: a 16-bit RGB picture is opened and saved through the save dialog, each format's options
# page taken as it stands, as TIFF, PSD, PNG, BMP and TGA; each file is then opened in the editor
# through the Open dialog (the document has no changes, so no question comes) and the title names
# its depth. ImageMagick reads the 16-bit files back bit for bit as the source; Pillow reads the
# 8-bit ones as the source reduced by (v + 127) / 257. Every wait is for a condition.
#   formats_xvfb.sh PENTIMORE
set -euo pipefail

binary="$1" here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session

# the source: every red, green and blue sample distinct in its low byte, so that a format that
# keeps 8 bits of a 16-bit sample, or swaps its bytes, cannot pass
/usr/bin/python3 - "$work/source.rgb" <<'PY'
import sys
import numpy
y, x = numpy.mgrid[0:200, 0:300]
r = x * 65535 // 299
g = y * 65535 // 199
b = ((x * 211 + y * 97) * 13) % 65536
numpy.dstack([r, g, b]).astype('>u2').tofile(sys.argv[1])
PY
convert -size 300x200 -depth 16 -endian MSB "rgb:$work/source.rgb" "png48:$work/source.png"

window=""
start "$work/source.png"
wait_for 60 "the main window with the picture" has_main_window 'source\.png \(RGB/16, 300x200\)'
window="$(main_window 'source\.png')"
wait_for 60 "the picture on screen" more_than "PUI.view" 0

formats=(tif psd png bmp tga)
for ext in "${formats[@]}"; do
  echo "save as $ext"
  save_as "$work/saved.$ext"
done

# open_saved NAME DEPTH: NAME opened through the Open dialog; its title names DEPTH
open_saved() {
  local name="$1" depth="$2" title
  title="${name//./\\.} \\(RGB/$depth, 300x200\\)"
  open_dialog_with ctrl+o "the open dialog for $name"
  wait_for 30 "the open dialog for $name" has_open_dialog
  type_into "$work/$name"
  reopened() {
    has_main_window "$title" && return 0
    return_while_open "$work/$name"
    return 1
  }
  polls=0
  wait_for 60 "$name opened with the title naming RGB/$depth" reopened
  no_other_window || fail "a window besides the editor's after opening $name"
  window="$(main_window "$title")"
}
for ext in tif psd png; do
  open_saved "saved.$ext" 16
done
for ext in bmp tga; do
  open_saved "saved.$ext" 8
done
close_editor

for ext in tif psd png; do
  convert "$work/saved.$ext[0]" -alpha off -depth 16 -endian MSB "rgb:$work/back.$ext.rgb"
  cmp -s "$work/source.rgb" "$work/back.$ext.rgb" || fail "saved.$ext does not hold the source's 16-bit samples"
done
/usr/bin/python3 - "$work/source.rgb" "$work/saved.bmp" "$work/saved.tga" <<'PY' || fail "an 8-bit file is not the source reduced to 8 bits"
import sys
import numpy
from PIL import Image
source = numpy.fromfile(sys.argv[1], '>u2').reshape(200, 300, 3).astype(int)
expected = (source + 127) // 257
for path in sys.argv[2:]:
    got = numpy.asarray(Image.open(path).convert('RGB'), dtype=int)
    worst = numpy.abs(got - expected).max()
    print(path.rsplit('/', 1)[-1], 'largest difference:', worst)
    assert worst == 0, path
PY
echo "OK"
