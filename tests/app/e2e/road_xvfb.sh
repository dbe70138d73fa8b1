#!/usr/bin/env bash
# The road a retoucher walks, end to end with the editor binary on a virtual display:
#  1. open a photo from the command line beside a file that does not exist (a warning names it);
#  2. zoom in and out with the keys; a spot click; a brush stroke and Run;
#  3. undo the stroke and Save As PNG, redo it and Save As JPEG; close;
#  4. reopen the JPEG through the Open dialog: the screen shows it; its pixels and EXIF are checked;
#  5. open a JPEG cut short and a file of random bytes: each gives a message, nothing hangs.
# Every step waits on a condition: a window, a line of the editor's trace, a file.
#   road_xvfb.sh PENTIMORE PHOTO.jpg CHECKER
set -euo pipefail

binary="$1" photo="$2" checker="$3"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session

# the photo with EXIF that the saved JPEG must keep
cp "$photo" "$work/photo.jpg"
exiftool -q -overwrite_original -Artist="Road Test" -Make="RoadCam" "$work/photo.jpg"
convert "$work/photo.jpg" "$work/original.ppm"
# a JPEG cut in half and a file of random bytes named as a JPEG
head -c "$(($(stat -c %s "$work/photo.jpg") / 2))" "$work/photo.jpg" >"$work/half.jpg"
head -c 65536 /dev/urandom >"$work/random.jpg"


# ---- 1. the command line: the photo and a file that does not exist
echo "1. the command line: the photo and a file that does not exist"
window=""
start "$work/photo.jpg" "$work/missing.jpg"
wait_for 60 "the main window with the photo" has_main_window 'photo\.jpg'
window="$(main_window 'photo\.jpg')"
wait_for 30 "the warning that names the missing file" has_message_window
dismiss "the warning"
wait_for 30 "the main window to have the keyboard back" has_focus "$window"
wait_for 60 "the photo on screen" more_than "PUI.view" 0
read -r x y w h <<<"$(view_rect)"
# a 1800 x 1200 photo opens fitted into the view, never at 100 % first
((w < 1800 && h < 1200)) || fail "the photo did not open fitted: $w x $h"
grep -q "PUI.view [0-9-]* [0-9-]* 1800 " "$work/stderr" && fail "the photo showed at 100 % before fitting"

# ---- 2. zoom keys, a spot, a stroke and Run
echo "2. zoom keys, a spot, a stroke and Run"
focus_main
views=$(count "PUI.view")
xdotool key --window "$window" plus
wait_for 30 "the view to zoom in" more_than "PUI.view" "$views"
views=$(count "PUI.view")
xdotool key --window "$window" minus
wait_for 30 "the view to zoom out" more_than "PUI.view" "$views"
# one preset up, one down: the view ends below the fitted scale, and the rest works from there
read -r x2 y2 w2 h2 <<<"$(view_rect)"
((w2 < w)) || fail "zoom in and out did not step through the presets: $w2 x $h2 after $w x $h"
x=$x2 y=$y2 w=$w2 h=$h2

commits=$(count "TransactionCommit().commit")
sx=$((x + w / 4)) sy=$((y + h / 2))
xdotool key --window "$window" o
xdotool mousemove --sync "$sx" "$sy" click 1
wait_for 120 "the spot to be removed" more_than "TransactionCommit().commit" "$commits"

commits=$(count "TransactionCommit().commit")
bx=$((x + 3 * w / 4)) by=$((y + h / 3))
xdotool key --window "$window" b
xdotool mousemove --sync "$bx" "$by" mousedown 1
for d in 4 8 12 16 20 24 28 32; do xdotool mousemove --sync "$bx" $((by + d)); done
xdotool mouseup 1
# Run while the stroke's own transaction is still open is refused: wait for its commit first
wait_for 60 "the stroke to commit" more_than "TransactionCommit().commit" "$commits"
commits=$(count "TransactionCommit().commit")
runs=$(count "PUI.R+")
xdotool key --window "$window" ctrl+r
wait_for 30 "Run to start" more_than "PUI.R+" "$runs"
wait_for 180 "Run to commit" more_than "TransactionCommit().commit" "$commits"
# Undo works once the run has ended and the controls are back
wait_for 60 "Run to end" more_than "PUI.R-" 0

# ---- 3. undo the stroke's run: only the spot is saved; redo: both are
echo "3. undo the stroke's run: only the spot is saved; redo: both are"
focus_main
xdotool key --window "$window" ctrl+z
save_as "$work/spot.png"
focus_main
xdotool key --window "$window" ctrl+y
save_as "$work/both.jpg"
# the title still names the file that was opened
[[ -n "$(main_window 'photo\.jpg')" ]] || fail "the title no longer names the opened file"
close_editor

# the image's points of the spot and the stroke
iw=1800 ih=1200
ispot_x=$(((sx - x) * iw / w)) ispot_y=$(((sy - y) * ih / h))
istroke_x=$(((bx - x) * iw / w)) istroke_y=$(((by + 16 - y) * ih / h))
convert "$work/spot.png" "$work/spot.ppm"
convert "$work/both.jpg" "$work/both.ppm"
python3 "$checker" saved "$work/spot.ppm" "$work/original.ppm" "$ispot_x" "$ispot_y" \
  || fail "the PNG saved after undo is not the photo with only the spot removed"
python3 "$here/road_checks.py" changed "$work/both.ppm" "$work/spot.ppm" "$istroke_x" "$istroke_y" \
  || fail "the JPEG saved after redo lacks the stroke's retouch"
exif="$(exiftool -s -s -s -Artist -Make "$work/both.jpg")"
[[ "$exif" == $'Road Test\nRoadCam' ]] || fail "the saved JPEG lost its EXIF: $exif"
[[ "$(identify -format %wx%h "$work/both.jpg")" == 1800x1200 ]] || fail "the saved JPEG's size"

# ---- 4. reopen the JPEG through the Open dialog
echo "4. reopen the JPEG through the Open dialog"
start
wait_for 60 "the empty main window" has_main_window 'Pentimore'
window="$(main_window 'Pentimore')"
open_dialog_with ctrl+o "the open dialog"
wait_for 30 "the open dialog" has_open_dialog
dialog="$(open_dialog_window)"
type_into "$work/both.jpg"
accept_open() {
  has_main_window 'both\.jpg' && return 0
  return_while_open "$work/both.jpg"
  return 1
}
polls=0
wait_for 60 "the reopened photo" accept_open
window="$(main_window 'both\.jpg')"
wait_for 60 "the reopened photo on screen" more_than "PUI.view" 0
shown_matches() {
  read -r x y w h <<<"$(view_rect)"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.ppm"
  convert "$work/both.jpg" -resize "${w}x${h}!" "$work/expected.ppm"
  python3 "$checker" shown "$work/shown.ppm" "$work/expected.ppm" >/dev/null 2>&1
}
wait_for 60 "the screen to show the reopened photo" shown_matches

# ---- 5. damaged files: each gives a message and the editor goes on
echo "5. damaged files: each gives a message and the editor goes on"
# (the second dialog comes right after the first one's message: the keyboard must be back)
for bad in half.jpg random.jpg; do
  loads=$(count "load thread [cf]")
  open_dialog_with ctrl+o "the open dialog for $bad"
  wait_for 30 "the open dialog for $bad" has_open_dialog
  dialog="$(open_dialog_window)"
  type_into "$work/$bad"
  # Return again while the dialog stands (the first may only close the completer's list); the
  # message comes before the load's last trace line
  message_up() {
    has_message_window && return 0
    return_while_open "$work/$bad"
    return 1
  }
  polls=0
  wait_for 60 "the message about $bad" message_up
  dismiss "the message about $bad"
  # the keyboard comes back to the window by itself, also without a window manager
  wait_for 30 "the main window to have the keyboard back" has_focus "$window"
  wait_for 30 "the load of $bad to end" more_than "load thread [cf]" "$loads"
done
close_editor
echo "OK"
