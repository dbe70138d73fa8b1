#!/usr/bin/env bash
# A levels layer from the editor's Adjustments menu on a virtual display: open a photo, Ctrl+L,
# enter the input white point in the panel, OK, save with Ctrl+S, close; the saved pixels are the
# photo through those levels. Every wait is for a condition (a trace, a window, a file).
#   levels_xvfb.sh PENTIMORE PHOTO CHECKER [SCREENSHOT_OUT]
set -euo pipefail

binary="$1" photo="$2" checker="$3" shot_out="${4:-}"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$(dirname "$0")/own_display.sh" 1280x900x24 "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME" "$XDG_DOCUMENTS_DIR"
convert "$photo" -strip -resize 320x "$work/photo.png"
convert "$work/photo.png" "$work/original.ppm"
white=200

export QT_QPA_PLATFORM=xcb
export ORVEX_LOG_RULES="default=debug"
"$binary" "$work/photo.png" >"$work/stdout" 2>"$work/stderr" &
pid=$!

fail() {
  echo "FAIL: $*" >&2
  kill "$pid" 2>/dev/null || true
  tail -n 40 "$work/stderr" >&2 || true
  exit 1
}

# wait_for PATTERN TENTHS: true once the editor traced the pattern
wait_for() {
  for _ in $(seq 1 "$2"); do
    grep -q "$1" "$work/stderr" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# traced NAME: the last traced rectangle of a control of the adjustment dialog, as "x y w h"
traced() { grep -ho "PUI.adjustment $1 [0-9-]* [0-9-]* [0-9]* [0-9]*" "$work/stderr" | tail -n 1 | cut -d' ' -f3-; }
click_centre() {
  local x y w h
  read -r x y w h <<<"$1"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}

window=""
for _ in $(seq 1 200); do
  window="$(xdotool search --name 'photo\.png' 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" ]] && break
  kill -0 "$pid" 2>/dev/null || fail "the editor ended before its window showed the photo"
  sleep 0.1
done
[[ -n "$window" ]] || fail "no main window with the photo's name in its title"
wait_for 'PUI.view ' 300 || fail "the editor traced no shown image"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
opened=""
for _ in 1 2 3; do
  xdotool key --window "$window" ctrl+l
  wait_for 'PUI.adjustment srcLight ' 100 && opened=1 && break
done
[[ -n "$opened" ]] || fail "Ctrl+L opened no levels panel"
dialog="$(xdotool search --onlyvisible --name '^Levels$' 2>/dev/null | tail -n 1 || true)"
[[ -n "$dialog" ]] || fail "no window titled Levels"
click_centre "$(traced srcLight)"
xdotool key --window "$dialog" ctrl+a
xdotool type --window "$dialog" "$white"
# Tab enters the value: the panel pushes it into the layer
xdotool key --window "$dialog" Tab
if [[ -n "$shot_out" ]]; then
  sleep 0.5
  import -window root "$work/screen.png"
  convert "$work/screen.png" -resize 800x -colors 128 -strip "$shot_out"
fi
click_centre "$(traced ok)"
wait_for 'PUI.adjustment done 1' 100 || fail "OK did not keep the levels layer"

commits() { grep -c "save thread completed." "$work/stderr" 2>/dev/null || true; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" ctrl+s
for _ in $(seq 1 50); do
  other="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | tail -n 1 || true)"
  [[ -n "$other" ]] && break
  sleep 0.1
done
[[ -n "$other" ]] || fail "Ctrl+S opened no save dialog"
sleep 0.5
xdotool key Return
for _ in $(seq 1 100); do
  (($(commits) > 0)) && break
  other="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | tail -n 1 || true)"
  if [[ -n "$other" ]]; then
    xdotool key y
    sleep 0.5
    grep -q "save thread" "$work/stderr" || xdotool key Return
  fi
  sleep 0.3
done
(($(commits) > 0)) || fail "the save did not complete"

python3 "$(dirname "$checker")/close_window.py" "$window" || fail "could not ask the window to close"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the editor did not end after its window closed"
status=0
wait "$pid" || status=$?
[[ "$status" == 0 ]] || fail "the editor exited with $status"

convert "$work/photo.png" "$work/saved.ppm"
python3 "$checker" levels "$work/saved.ppm" "$work/original.ppm" "$white" || fail "the saved pixels"
echo "OK"
