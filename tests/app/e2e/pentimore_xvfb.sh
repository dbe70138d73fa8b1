#!/usr/bin/env bash
# The editor binary end to end on a virtual display: open a photo from the command line, check
# the screen shows it, remove a spot with one click, save with Ctrl+S, a second spot, close the
# window without saving it; then the exit code, the saved pixels (the first spot only) and the
# log's last line.
#   pentimore_xvfb.sh PENTIMORE PHOTO CHECKER [SCREENSHOT_OUT]
# Runs itself again on a virtual display of its own. Every wait is for a condition: the trace
# of what it waits for, a window, a file; none assumes how fast a loaded machine is.
set -euo pipefail

binary="$1" photo="$2" checker="$3" shot_out="${4:-}"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$(dirname "$0")/own_display.sh" 1280x900x24 "$0" "$@"
fi

work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME" "$XDG_DOCUMENTS_DIR"
# a lossless copy to edit, so that the saved file can be compared pixel for pixel
convert "$photo" -strip "$work/photo.png"
convert "$work/photo.png" "$work/original.ppm"

# the real display, whatever the other tests ask for
export QT_QPA_PLATFORM=xcb
# debug, for the retouch filter's commit trace the script waits for
export ORVEX_LOG_RULES="default=debug"
here="$(cd "$(dirname "$0")" && pwd)"
pid="" window=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
source "$here/editor_steps.sh"

log_file() { find "$HOME" "$work" -name Orvex.log 2>/dev/null | head -n 1; }

start "$work/photo.png"
wait_for 120 "a main window with the photo's name in its title" has_main_window 'photo\.png'
window="$(main_window 'photo\.png')"
wait_for 60 "the editor to trace the shown image" more_than "PUI.view" 0

# photo_shown: the screen's image rectangle shows the photo (the composite reaches the screen in
# its own time: a loaded machine may take seconds)
photo_shown() {
  read -r x y w h <<<"$(view_rect)"
  [[ -n "$h" ]] || return 1
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.ppm"
  convert "$work/photo.png" -resize "${w}x${h}!" "$work/expected.ppm"
  python3 "$checker" shown "$work/shown.ppm" "$work/expected.ppm" >"$work/shown.txt" 2>&1
}
wait_for 120 "the screen to show the photo" photo_shown
cat "$work/shown.txt"
read -r x y w h <<<"$(view_rect)"
if [[ -n "$shot_out" ]]; then
  xdotool getwindowgeometry --shell "$window" >"$work/geometry"
  # shellcheck disable=SC1091
  source "$work/geometry"
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -resize 640x -colors 64 -strip "$shot_out"
fi

# the spot remover (key O), one click at the middle of the image, then Ctrl+S and Return
cx=$((x + w / 2)) cy=$((y + h / 2))
focus_main
xdotool mousemove --sync "$cx" "$cy"
select_spot_remover
# the retouch runs on the filter's worker and ends in a committed transaction: the first commit
# after the click is the spot's, as the Spot Remover is the tool
before="$(count "TransactionCommit().commit")"
xdotool click 1
wait_for 120 "the click's retouch to commit" more_than "TransactionCommit().commit" "$before"

# Ctrl+S over the opened file: Return takes the file dialog's name; the question whether to
# replace the file is answered Yes and a format's options take their defaults, each again while
# its window stands and the save has not started
saved_before="$(count "save thread completed.")"
open_dialog_with ctrl+s "the save dialog"
accept_replace more_than "save thread completed." "$saved_before"
more_than "save thread completed." "$saved_before" || fail "the save did not complete"

# a second spot after the save, left unsaved: closing asks whether to save it, the answer is
# "Don't save", and the file keeps the first spot only
before="$(count "TransactionCommit().commit")"
xdotool mousemove --sync $((x + w / 4)) $((y + h / 4)) click 1
wait_for 120 "the second spot to commit" more_than "TransactionCommit().commit" "$before"
close_editor

convert "$work/photo.png" "$work/saved.ppm"
ix=$(((cx - x) * $(identify -format %w "$work/photo.png") / w))
iy=$(((cy - y) * $(identify -format %h "$work/photo.png") / h))
python3 "$checker" saved "$work/saved.ppm" "$work/original.ppm" "$ix" "$iy" || fail "the saved file"

log="$(log_file)"
[[ -n "$log" ]] || fail "no log file"
last="$(tail -n 1 "$log")"
[[ "$last" == *"*** Logger shutdown ***"* ]] || fail "the log ends with: $last"
echo "OK"
