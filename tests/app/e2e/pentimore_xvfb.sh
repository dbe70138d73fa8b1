#!/usr/bin/env bash
# The editor binary end to end on a virtual display: open a photo from the command line, check
# the screen shows it, remove a spot with one click, save with Ctrl+S, close the window; then the
# exit code, the saved pixels and the log's last line.
#   pentimore_xvfb.sh PENTIMORE PHOTO CHECKER [SCREENSHOT_OUT]
# Runs itself again on a virtual display of its own. Every wait is for a condition: the trace
# of what it waits for, a window, a file; none assumes how fast a loaded machine is.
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
# a lossless copy to edit, so that the saved file can be compared pixel for pixel
convert "$photo" -strip "$work/photo.png"
convert "$work/photo.png" "$work/original.ppm"

# the real display, whatever the other tests ask for
export QT_QPA_PLATFORM=xcb
# debug, for the retouch filter's commit trace the script waits for
export ORVEX_LOG_RULES="default=debug"
"$binary" "$work/photo.png" >"$work/stdout" 2>"$work/stderr" &
pid=$!

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${ORVEX_E2E_DEBUG:-}" ]]; then
    import -window root "$ORVEX_E2E_DEBUG/failed.png" || true
    cp "$work/stderr" "$ORVEX_E2E_DEBUG/stderr" || true
  fi
  kill "$pid" 2>/dev/null || true
  tail -n 40 "$work/stderr" >&2 || true
  exit 1
}

log_file() { find "$HOME" "$work" -name Orvex.log 2>/dev/null | head -n 1; }

window=""
for _ in $(seq 1 200); do
  window="$(xdotool search --name 'photo\.png' 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" ]] && break
  kill -0 "$pid" 2>/dev/null || fail "the editor ended before its window showed the photo"
  sleep 0.1
done
[[ -n "$window" ]] || fail "no main window with the photo's name in its title"

# the image window's rectangle on screen, as the editor last traced it
rect=""
for _ in $(seq 1 100); do
  rect="$(grep -ho 'PUI.view [0-9-]* [0-9-]* [0-9]* [0-9]*' "$work/stderr" "$(log_file)" 2>/dev/null | tail -n 1 | cut -d' ' -f2- || true)"
  [[ -n "$rect" ]] && break
  sleep 0.1
done
[[ -n "$rect" ]] || fail "the editor traced no shown image"
# the composite reaches the screen in its own time: a loaded machine may take seconds
shown=""
for _ in $(seq 1 40); do
  sleep 0.5
  rect="$(grep -ho 'PUI.view [0-9-]* [0-9-]* [0-9]* [0-9]*' "$work/stderr" "$(log_file)" 2>/dev/null | tail -n 1 | cut -d' ' -f2-)"
  read -r x y w h <<<"$rect"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.ppm"
  convert "$work/photo.png" -resize "${w}x${h}!" "$work/expected.ppm"
  if python3 "$checker" shown "$work/shown.ppm" "$work/expected.ppm" >"$work/shown.txt" 2>&1; then
    shown=1
    break
  fi
done
cat "$work/shown.txt"
[[ -n "$shown" ]] || fail "the screen does not show the photo"
if [[ -n "$shot_out" ]]; then
  xdotool getwindowgeometry --shell "$window" >"$work/geometry"
  # shellcheck disable=SC1091
  source "$work/geometry"
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -resize 640x -colors 64 -strip "$shot_out"
fi

# the spot remover (key O), one click at the middle of the image, then Ctrl+S and Return
cx=$((x + w / 2)) cy=$((y + h / 2))
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool mousemove --sync "$cx" "$cy"
# the filter traces the switch (the Spot Remover is entry 9); a key the window did not take yet
# is sent again
selected=""
for _ in 1 2 3; do
  xdotool key --window "$window" o
  for _ in $(seq 1 100); do
    grep -q "OnToolPaletteTriggered(9)" "$work/stderr" 2>/dev/null && selected=1 && break 2
    sleep 0.1
  done
done
[[ -n "$selected" ]] || fail "key O did not select the Spot Remover"
# the retouch runs on the filter's worker and ends in a committed transaction: the first commit
# after the click is the spot's, as the Spot Remover is the tool
commits() { grep -c "TransactionCommit().commit" "$work/stderr" 2>/dev/null || true; }
before="$(commits)"
xdotool click 1
committed=""
for _ in $(seq 1 600); do
  (($(commits) > before)) && committed=1 && break
  kill -0 "$pid" 2>/dev/null || fail "the editor ended during the retouch"
  sleep 0.1
done
[[ -n "$committed" ]] || fail "the click committed no retouch"
xdotool key --window "$window" ctrl+s
for _ in $(seq 1 50); do
  dialog="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | tail -n 1 || true)"
  [[ -n "$dialog" ]] && break
  sleep 0.1
done
[[ -n "$dialog" ]] || fail "Ctrl+S opened no save dialog"
sleep 0.5
xdotool key Return
for _ in $(seq 1 100); do
  grep -q "save thread completed." "$work/stderr" "$(log_file)" 2>/dev/null && break
  # the question whether to replace the file is answered Yes, a format's options with Return
  other="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | tail -n 1 || true)"
  if [[ -n "$other" ]]; then
    xdotool key y
    sleep 0.5
    grep -q "save thread" "$work/stderr" || xdotool key Return
  fi
  sleep 0.3
done
grep -q "save thread completed." "$work/stderr" "$(log_file)" 2>/dev/null || fail "the save did not complete"

python3 "$(dirname "$checker")/close_window.py" "$window" || fail "could not ask the window to close"
status=0
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the editor did not end after its window closed"
wait "$pid" || status=$?
[[ "$status" == 0 ]] || fail "the editor exited with $status"

convert "$work/photo.png" "$work/saved.ppm"
ix=$(((cx - x) * $(identify -format %w "$work/photo.png") / w))
iy=$(((cy - y) * $(identify -format %h "$work/photo.png") / h))
python3 "$checker" saved "$work/saved.ppm" "$work/original.ppm" "$ix" "$iy" || fail "the saved file"

log="$(log_file)"
[[ -n "$log" ]] || fail "no log file"
last="$(tail -n 1 "$log")"
[[ "$last" == *"*** Logger shutdown ***"* ]] || fail "the log ends with: $last"
echo "OK"
