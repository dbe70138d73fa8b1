#!/usr/bin/env bash
# The neural mode end to end with the editor binary on a virtual display, ONNX Runtime and a test
# inpainting model installed in a folder of the test's own and the mode chosen in the settings:
# open a photo, save it untouched, paint a stroke, Run, save again; the stroke's area is rebuilt
# and every pixel far from it is as it was. Every step waits on a condition.
#   ai_xvfb.sh PENTIMORE PHOTO.jpg CHECKER RUNTIME MODELS_SCRIPT
set -euo pipefail

binary="$1" photo="$2" checker="$3" runtime="$4" models="$5"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

work="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents"
export XDG_DATA_DIRS="$work/share"
mkdir -p "$HOME" "$XDG_DOCUMENTS_DIR" "$work/share/ORVEX/ONNX/models" "$work/plain" "$XDG_CONFIG_HOME/Orvex"
# the neural layer and the restoration engines log what the checks below wait for
export QT_QPA_PLATFORM=xcb ORVEX_LOG_RULES="default=debug;lib.nn=debug;lib.restore=debug"
source "$here/editor_steps.sh"

[[ -s "$runtime" ]] || fail "ONNX Runtime is not installed at $runtime (scripts/install-deps)"
ln -s "$(readlink -f "$runtime")" "$work/share/ORVEX/ONNX/libonnxruntime.so"
/usr/bin/python3 "$models" models "$work/plain" || fail "the test models could not be made"
key=00112233445566778899aabbccddeeff0102030405060708090a0b0c0d0e0f10 iv=f0e0d0c0b0a090807060504030201000
openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in "$work/plain/Inpaint.onnx" \
  -out "$work/share/ORVEX/ONNX/models/Inpaint.ox"
# the installation's key, and the neural mode as the retouching algorithm (0)
cat >"$XDG_CONFIG_HOME/Orvex/Pentimore.conf" <<CONF
[General]
UseOldAlg=0

[NN]
ModelKey=$key
ModelIV=$iv
CONF
cp "$photo" "$work/photo.jpg"

echo "1. the photo opens, saved untouched"
window=""
start "$work/photo.jpg"
wait_for 60 "the main window with the photo" has_main_window 'photo\.jpg'
window="$(main_window 'photo\.jpg')"
wait_for 60 "the photo on screen" more_than "PUI.view" 0
grep -q "test_onnx passed \\[CPU\\]" "$work/stderr" || fail "the runtime's self-test did not pass"
read -r x y w h <<<"$(view_rect)"
save_as "$work/before.png"

echo "2. a stroke in the neural mode and Run"
focus_main
commits=$(count "TransactionCommit().commit")
bx=$((x + w / 2)) by=$((y + h / 2))
xdotool key --window "$window" b
xdotool mousemove --sync "$bx" "$by" mousedown 1
for d in 4 8 12 16 20 24; do xdotool mousemove --sync $((bx + d)) "$by"; done
xdotool mouseup 1
wait_for 60 "the stroke to commit" more_than "TransactionCommit().commit" "$commits"
commits=$(count "TransactionCommit().commit")
runs=$(count "PUI.R+")
xdotool key --window "$window" ctrl+r
wait_for 30 "Run to start" more_than "PUI.R+" "$runs"
wait_for 180 "Run to commit" more_than "TransactionCommit().commit" "$commits"
wait_for 60 "Run to end" more_than "PUI.R-" 0
grep -q "PentimoreCore_ai()" "$work/stderr" || fail "the run did not go through the neural engine"
save_as "$work/after.png"
close_editor

echo "3. the stroke's area is rebuilt, the rest is as it was"
iw=$(identify -format %w "$work/before.png")
ih=$(identify -format %h "$work/before.png")
ix=$(((bx + 12 - x) * iw / w)) iy=$(((by - y) * ih / h))
convert "$work/before.png" "$work/before.ppm"
convert "$work/after.png" "$work/after.ppm"
python3 "$here/road_checks.py" rebuilt "$work/after.ppm" "$work/before.ppm" "$ix" "$iy" 20 150 \
  || fail "the neural run did not rebuild the stroke's area alone"
echo "PASS"
