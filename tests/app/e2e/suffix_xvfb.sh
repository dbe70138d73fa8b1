#!/usr/bin/env bash
# A picture wider than PSD takes, saved under a ".psd" name on a virtual display: the save filter
# offers no PSD, so the picture is written in the format the dialog falls back to, and the file
# is named for that format (wide.psd.png), never PNG data under a PSD name. Every wait is for a
# condition (a window, a trace, a file).
#   suffix_xvfb.sh PENTIMORE
set -euo pipefail

binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session
/usr/bin/python3 - "$work/wide.png" <<'PY'
import sys
from PIL import Image
Image.frombytes('L', (40000, 3), bytes(range(256)) * 468 + bytes(192)).save(sys.argv[1])
PY

window=""
start "$work/wide.png"
wait_for 60 "the main window with the file" has_main_window 'wide\.png'
window="$(main_window 'wide\.png')"
wait_for 60 "the picture to load" more_than "load thread completed." 0
saved=$(count "save thread completed.")
open_dialog_with ctrl+s "the save dialog"
type_and_save "$work/wide.psd" "$saved" || fail "the save did not complete"
close_editor

[[ ! -e "$work/wide.psd" ]] || fail "PNG data was written under the PSD name: $(file -b "$work/wide.psd")"
[[ -s "$work/wide.psd.png" ]] || fail "no wide.psd.png: $(ls "$work")"
/usr/bin/python3 - "$work/wide.png" "$work/wide.psd.png" <<'PY' || fail "wide.psd.png is not the picture as PNG"
import sys
from PIL import Image
original, saved = Image.open(sys.argv[1]), Image.open(sys.argv[2])
print('saved:', saved.format, saved.size, saved.mode)
assert saved.format == 'PNG' and saved.size == original.size
assert saved.convert('L').tobytes() == original.convert('L').tobytes()
PY
echo "OK"
