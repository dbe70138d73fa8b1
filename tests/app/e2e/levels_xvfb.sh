#!/usr/bin/env bash
# A levels layer from the editor's Adjustments menu on a virtual display: open a photo, Ctrl+L,
# enter the input white point in the panel, OK, save with Ctrl+S, close; the saved pixels are the
# photo through those levels. Every wait is for a condition (a trace, a window, a file, the screen).
#   levels_xvfb.sh PENTIMORE PHOTO CHECKER [SCREENSHOT_OUT]
set -euo pipefail

binary="$1" photo="$2" checker="$3" shot_out="${4:-}"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session
convert "$photo" -strip -resize 320x "$work/photo.png"
convert "$work/photo.png" "$work/original.ppm"
white=200

# traced NAME: the last traced rectangle of a control of the adjustment dialog, as "x y w h"
traced() { grep -ho "PUI.adjustment $1 [0-9-]* [0-9-]* [0-9]* [0-9]*" "$work/stderr" | tail -n 1 | cut -d' ' -f3-; }
click_centre() {
  local x y w h
  read -r x y w h <<<"$1"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}
levels_window() { visible_windows '^Levels$' | tail -n 1; }
has_levels_window() { [[ -n "$(levels_window)" ]]; }
# view_level: the mean grey of the view's place on screen, in thousandths
view_level() {
  local x y w h
  read -r x y w h <<<"$(view_rect)"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -format '%[fx:int(mean*1000)]' info:
}
# view_changed: the view differs from $typed_over and two readings in a row agree (drawn whole)
last_level=""
view_changed() {
  local l
  l=$(view_level)
  [[ "$l" != "$typed_over" && "$l" == "$last_level" ]] && return 0
  last_level=$l
  return 1
}

start "$work/photo.png"
wait_for 60 "a main window with the photo's name in its title" has_main_window 'photo\.png'
window="$(main_window 'photo\.png')"
wait_for 30 "the editor to trace the shown image" more_than 'PUI.view ' 0

# Ctrl+L again while no panel traced its controls (a key sent before the window has the
# keyboard is lost)
focus_main
for ((i = 0; i < 300; ++i)); do
  more_than 'PUI.adjustment srcLight ' 0 && break
  ((i % 100 == 0)) && xdotool key --window "$window" ctrl+l
  sleep 0.1
done
more_than 'PUI.adjustment srcLight ' 0 || fail "Ctrl+L opened no levels panel"
wait_for 30 "a window titled Levels" has_levels_window
dialog="$(levels_window)"
[[ -n "$shot_out" ]] && typed_over=$(view_level)
click_centre "$(traced srcLight)"
xdotool key --window "$dialog" ctrl+a
xdotool type --window "$dialog" "$white"
# Tab enters the value: the panel pushes it into the layer, and the view shows it
xdotool key --window "$dialog" Tab
if [[ -n "$shot_out" ]]; then
  wait_for 60 "the view to show the levels" view_changed
  import -window root "$work/screen.png"
  convert "$work/screen.png" -resize 800x -colors 128 -strip "$shot_out"
fi
click_centre "$(traced ok)"
wait_for 30 "OK to keep the levels layer" more_than 'PUI.adjustment done 1' 0
wait_for 30 "the levels panel to close" no_other_window

saved=$(count "save thread completed.")
open_dialog_with ctrl+s "the save dialog"
accept_replace more_than "save thread completed." "$saved"
more_than "save thread completed." "$saved" || fail "the save did not complete"

close_editor

convert "$work/photo.png" "$work/saved.ppm"
python3 "$checker" levels "$work/saved.ppm" "$work/original.ppm" "$white" || fail "the saved pixels"
echo "OK"
