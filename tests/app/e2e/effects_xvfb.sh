#!/usr/bin/env bash
# A drop shadow added through the Layer Effects dialog, end to end with the editor binary on a
# virtual display: a blue square on a transparent PNG is opened, Ctrl+Shift+E opens the dialog
# with no entry chosen, Home picks "Drop Shadow" and Return keeps it; the screen then shows the
# band below and right of the square darker than before and the square's own edge untouched by
# any other effect, and Ctrl+Z brings it back. Every step waits on a condition.
#   effects_xvfb.sh PENTIMORE
set -euo pipefail

binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session

convert -size 400x400 xc:none -fill '#2040c0' -draw "rectangle 100,100 299,299" "PNG32:$work/square.png"


# band_level: the mean grey level of the screen's band just right of the square's right edge,
# shifted down, where the shadow at 135 degrees lies (image coordinates mapped to the view)
band_level() {
  local x y w h
  read -r x y w h <<<"$(view_rect)"
  import -window root "$work/screen.png"
  local bx=$((x + w * 303 / 400)) by=$((y + h * 150 / 400)) bw=$((w * 6 / 400 + 1)) bh=$((h * 140 / 400))
  convert "$work/screen.png" -crop "${bw}x${bh}+${bx}+${by}" +repage -colorspace Gray -format '%[fx:int(mean*255)]' info:
}
# square_shown: the middle of the square on screen is its blue (the composite has arrived)
square_shown() {
  local x y w h
  read -r x y w h <<<"$(view_rect)"
  [[ -n "$h" ]] || return 1
  import -window root "$work/screen.png"
  local rgb
  rgb=$(convert "$work/screen.png" -crop "9x9+$((x + w / 2 - 4))+$((y + h / 2 - 4))" +repage -scale 1x1\! \
    -format '%[fx:int(r*255)] %[fx:int(g*255)] %[fx:int(b*255)]' info:)
  read -r r g b <<<"$rgb"
  ((r < 60 && g > 40 && g < 100 && b > 160 && b < 230))
}
# top_edge_plain: the band just inside the square's top edge is its plain blue (no other effect
# such as an emboss lightens it)
top_edge_plain() {
  local x y w h
  read -r x y w h <<<"$(view_rect)"
  import -window root "$work/screen.png"
  local rgb
  rgb=$(convert "$work/screen.png" -crop "$((w * 100 / 400))x$((h * 3 / 400 + 1))+$((x + w * 150 / 400))+$((y + h * 101 / 400))" \
    +repage -scale 1x1\! -format '%[fx:int(r*255)] %[fx:int(g*255)] %[fx:int(b*255)]' info:)
  read -r r g b <<<"$rgb"
  ((r < 60 && g > 40 && g < 100 && b > 160 && b < 230))
}
darker_than() { (($(band_level) < $1 - 20)); }
back_to() { local l; l=$(band_level); ((l > $1 - 6 && l < $1 + 6)); }

echo "1. the square opens"
window=""
start "$work/square.png"
wait_for 60 "the main window with the square" has_main_window 'square\.png'
window="$(main_window 'square\.png')"
wait_for 60 "the view's place" more_than "PUI.view" 0
wait_for 60 "the square on screen" square_shown
# the level is taken once two readings agree
plain=-1
for ((i = 0; i < 100; ++i)); do
  l=$(band_level)
  ((l == plain)) && break
  plain=$l
  sleep 0.2
done
((plain > 200)) || fail "the band beside the square is not light ($plain)"
echo "band level without the shadow: $plain"

echo "2. a drop shadow through the Layer Effects dialog"
open_dialog_with ctrl+shift+e "the Layer Effects dialog"
wait_for 30 "the dialog to take the keyboard" dialog_has_focus
xdotool key Home
xdotool key Return
wait_for 30 "the dialog to close" no_other_window
wait_for 60 "the shadow on screen" darker_than "$plain"
# the key that opened the dialog chose no entry of its own: the shadow is the only effect
top_edge_plain || fail "the square's top edge is not its plain blue: an effect nobody chose"
echo "band level with the shadow: $(band_level)"

echo "3. undo takes it back"
focus_main
xdotool key --window "$window" ctrl+z
wait_for 60 "the band as it was" back_to "$plain"
close_editor
echo "OK"
