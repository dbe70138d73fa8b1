#!/usr/bin/env bash
# The image view end to end on a virtual display: a noise picture whose size is no multiple of
# the texture nodes, shown at 100 % (every screen pixel the picture's), 200 % (2 x 2 blocks),
# 50 % and 25 % (the pyramid's box levels); then a spot removed at 50 %: the 100 % view shows
# the new pixels and the 50 % view their reduction, nothing stale; an undo brings both back.
# Last a picture with clear pixels: the checker behind them, anchored to the picture.
#   view_xvfb.sh PENTIMORE CHECKER
# Runs itself again on a virtual display of its own. Every wait is for a condition.
set -euo pipefail

binary="$1" checker="$2"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$(dirname "$0")/own_display.sh" 1280x900x24 "$0" "$@"
fi

work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME" "$XDG_DOCUMENTS_DIR"
export QT_QPA_PLATFORM=xcb
# debug, for the retouch filter's commit trace
export ORVEX_LOG_RULES="default=debug"
here="$(cd "$(dirname "$0")" && pwd)"
pid="" window=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
source "$here/editor_steps.sh"

# 301 x 203: three by two texture nodes, odd sides (the reductions' pair and corner rules)
python3 "$checker" noise "$work/noise.ppm" 301 203
convert "$work/noise.ppm" "$work/noise.png"
python3 "$checker" half "$work/noise.ppm" "$work/half.ppm"
python3 "$checker" half "$work/half.ppm" "$work/quarter.ppm"

start "$work/noise.png"
wait_for 120 "a main window with the picture's name in its title" has_main_window 'noise\.png'
window="$(main_window 'noise\.png')"
wait_for 60 "the editor to trace the shown image" more_than "PUI.view" 0

# place_window: room for the picture at 200 % (no window manager here: the window takes the size
# as asked), then a zoom step: its trace gives the image rectangle where the window now stands
# (a move alone traces nothing, and the window may keep its place and size from the last run)
place_window() {
  local n
  xdotool windowmove "$window" 0 0
  xdotool windowsize "$window" 1260 880
  focus_main
  xdotool mousemove 1270 890
  n="$(count "PUI.view")"
  xdotool key ctrl+minus
  wait_for 30 "the zoom key's new view" more_than "PUI.view" "$n"
}
# grab NAME: the screen's image rectangle as $work/NAME.ppm
grab() {
  read -r x y w h <<<"$(view_rect)"
  [[ -n "$h" ]] || return 1
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/$1.ppm"
}
# shows EXPECTED [BLOCK]: the screen shows the picture EXPECTED.ppm exactly
shows() {
  grab shown && python3 "$checker" shown "$work/shown.ppm" "$work/$1.ppm" "${2:-1}" >"$work/shows.txt" 2>&1
}
shown_width() { read -r _ _ w _ <<<"$(view_rect)"; echo "${w:-0}"; }
# zoom_to WIDTH: zoom keys until the traced image rectangle is WIDTH pixels wide (each key
# waits for the trace of its zoom)
zoom_to() {
  local i n
  for ((i = 0; i < 30; ++i)); do
    (($(shown_width) == $1)) && return 0
    n="$(count "PUI.view")"
    if (($(shown_width) < $1)); then xdotool key ctrl+plus; else xdotool key ctrl+minus; fi
    wait_for 30 "the zoom key's new view" more_than "PUI.view" "$n"
  done
  fail "no zoom shows the picture $1 pixels wide (now $(shown_width))"
}
# see DESCRIPTION EXPECTED [BLOCK]: waits for the screen to show EXPECTED; else says the mismatch
see() {
  local what="$1" deadline=$((SECONDS + 60))
  shift
  while ((SECONDS < deadline)); do
    shows "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the editor ended while waiting for $what"
    sleep 0.1
  done
  shows "$@" && return 0
  cat "$work/shows.txt" >&2
  fail "timed out waiting for $what"
}

place_window
zoom_to 301
see "the picture at 100 %: every screen pixel the picture's" noise
zoom_to 602
see "the picture at 200 %: every pixel a 2 x 2 block" noise 2
zoom_to 75
see "the picture at 25 %: the second box reduction" quarter
zoom_to 151
see "the picture at 50 %: the box reduction" half

# a spot at 50 %, then its new pixels at 100 % and their reduction at 50 %
read -r x y w h <<<"$(view_rect)"
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2))
select_spot_remover
before="$(count "TransactionCommit().commit")"
xdotool click 1
wait_for 120 "the spot's retouch to commit" more_than "TransactionCommit().commit" "$before"
xdotool mousemove 1270 890
zoom_to 301
# settled: the edit shown, and two grabs alike
edited_settled() {
  grab edited && python3 "$checker" differ "$work/edited.ppm" "$work/noise.ppm" &&
    grab again && ! python3 "$checker" differ "$work/edited.ppm" "$work/again.ppm"
}
wait_for 60 "the spot's new pixels at 100 %" edited_settled
python3 "$checker" half "$work/edited.ppm" "$work/edited_half.ppm"
zoom_to 151
see "the 50 % view to show the reduction of the new pixels" edited_half

# undo: the original at 50 % and at 100 %
xdotool key ctrl+z
see "the undone picture at 50 %" half
zoom_to 301
see "the undone picture at 100 %" noise
close_editor

# transparency: every other pixel clear, over the checker at 100 and 200 %
python3 "$checker" holes "$work/holes.pam" 301 203
convert "$work/holes.pam" "$work/holes.png"
python3 "$checker" over "$work/holes.pam" "$work/over1.ppm" 1
python3 "$checker" over "$work/holes.pam" "$work/over2.ppm" 2
start "$work/holes.png"
wait_for 120 "a main window for the transparent picture" has_main_window 'holes\.png'
window="$(main_window 'holes\.png')"
wait_for 60 "the editor to trace the shown image" more_than "PUI.view" 0
place_window
zoom_to 301
see "the transparent picture at 100 % over the checker" over1
zoom_to 602
see "the transparent picture at 200 % over the checker" over2
close_editor
echo "OK"
