#!/usr/bin/env bash
# Escape in a field of the Layer Effects dialog that holds typed digits, end to end with the
# editor binary on a virtual display, three times over: a JPEG is opened, Ctrl+Shift+E opens the
# dialog, Home picks "Drop Shadow", a click goes into the Opacity field, 50 is typed and Escape
# pressed. The dialog closes as Cancel closes it, the editor lives on and ends normally. Every
# step waits on a condition.
#   effects_escape_xvfb.sh PENTIMORE
set -euo pipefail

binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session

convert -size 400x300 gradient:'#c04020-#2040c0' -quality 92 "$work/photo.jpg"

# traced NAME: the last traced rectangle of a value box of the dialog, as "x y w h"
traced() { grep -ho "PUI.effects $1 [0-9-]* [0-9-]* [0-9]* [0-9]*" "$work/stderr" | tail -n 1 | cut -d' ' -f3-; }
click_centre() {
  local x y w h
  read -r x y w h <<<"$1"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}

echo "1. the photo opens"
window=""
start "$work/photo.jpg"
wait_for 60 "the main window with the photo" has_main_window 'photo\.jpg'
window="$(main_window 'photo\.jpg')"
wait_for 60 "the view's place" more_than "PUI.view" 0

for round in 1 2 3; do
  echo "$((round + 1)). Escape with 50 typed into Opacity (round $round)"
  traces=$(count "PUI.effects slOpacity ")
  open_dialog_with ctrl+shift+e "the Layer Effects dialog"
  wait_for 30 "the dialog to take the keyboard" dialog_has_focus
  xdotool key Home
  wait_for 30 "the drop shadow's panel" more_than "PUI.effects slOpacity " "$traces"
  click_centre "$(traced slOpacity)"
  xdotool key ctrl+a
  xdotool type 50
  xdotool key Escape
  wait_for 30 "the dialog to close" no_other_window
  kill -0 "$pid" 2>/dev/null || fail "the editor ended after Escape"
done

close_editor
echo "OK"
