#!/usr/bin/env bash
# The editor binary opens an SVG drawing with groups on a virtual display: the file comes in as
# several layers (which the retouching editor merges into the one it edits), the screen shows the
# drawing as rsvg-convert draws it, and Ctrl+S writes it as SVG again: xmllint accepts the file
# and rsvg-convert draws it as the original.
#   svg_xvfb.sh PENTIMORE DRAWING.svg CHECKER
# Every wait is for a condition (a window, a trace, a file), never a fixed time.
set -euo pipefail
[[ -n "${ORVEX_E2E_TRACE:-}" ]] && set -x

binary="$1" drawing="$2" checker="$3"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$(dirname "$0")/own_display.sh" 1280x900x24 "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME" "$XDG_DOCUMENTS_DIR"
cp "$drawing" "$work/drawing.svg"
rsvg-convert -o "$work/drawn.png" "$work/drawing.svg"

export QT_QPA_PLATFORM=xcb
export ORVEX_LOG_RULES="default=debug"
"$binary" "$work/drawing.svg" >"$work/stdout" 2>"$work/stderr" &
pid=$!

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${ORVEX_E2E_DEBUG:-}" ]]; then
    import -window root "$ORVEX_E2E_DEBUG/svg_failed.png" || true
    cp "$work/stderr" "$ORVEX_E2E_DEBUG/svg_stderr" || true
    cp "$work/saved.svg" "$ORVEX_E2E_DEBUG/svg_saved.svg" 2>/dev/null || true
  fi
  kill "$pid" 2>/dev/null || true
  tail -n 40 "$work/stderr" >&2 || true
  exit 1
}

log_file() { find "$HOME" "$work" -name Orvex.log 2>/dev/null | head -n 1; }

window=""
for _ in $(seq 1 1200); do
  window="$(xdotool search --name 'drawing\.svg' 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" ]] && break
  kill -0 "$pid" 2>/dev/null || fail "the editor ended before its window showed the drawing"
  sleep 0.1
done
[[ -n "$window" ]] || fail "no main window with the drawing's name in its title"
# the loader traces a document of more than one layer before merging it
for _ in $(seq 1 600); do
  grep -q "PUI.load.5" "$work/stderr" && break
  sleep 0.1
done
grep -q "PUI.load.5" "$work/stderr" || fail "the drawing did not come in as layers"

shown=""
for _ in $(seq 1 240); do
  sleep 0.5
  rect="$(grep -ho 'PUI.view [0-9-]* [0-9-]* [0-9]* [0-9]*' "$work/stderr" "$(log_file)" 2>/dev/null | tail -n 1 | cut -d' ' -f2- || true)"
  [[ -n "$rect" ]] || continue
  read -r x y w h <<<"$rect"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.ppm"
  convert "$work/drawn.png" -background white -alpha remove -resize "${w}x${h}!" "$work/expected.ppm"
  if python3 "$checker" shown "$work/shown.ppm" "$work/expected.ppm" >"$work/shown.txt" 2>&1; then
    shown=1
    break
  fi
done
cat "$work/shown.txt" 2>/dev/null || true
[[ -n "$shown" ]] || fail "the screen does not show the drawing"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" ctrl+s
dialog=""
for _ in $(seq 1 600); do
  dialog="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | tail -n 1 || true)"
  [[ -n "$dialog" ]] && break
  sleep 0.1
done
[[ -n "$dialog" ]] || fail "Ctrl+S opened no save dialog"
# first the question whether to switch to a format that keeps the (made-up) profile: No, the
# drawing stays SVG; then the file dialog, which keeps the name
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
sleep 0.5
xdotool key --window "$dialog" alt+n
files=""
for _ in $(seq 1 600); do
  sleep 0.1
  files="$(xdotool search --onlyvisible --name '^Save as' 2>/dev/null | tail -n 1 || true)"
  [[ -n "$files" ]] && break
done
[[ -n "$files" ]] || fail "no file dialog after the question"
xdotool windowactivate --sync "$files" 2>/dev/null || true
sleep 0.5
# a new file beside the drawing (no question whether to replace it), the whole path typed
xdotool key ctrl+a
xdotool type --delay 20 "$work/saved.svg"
# the Save button by its mnemonic: Return may go to the name field's completion first
sleep 0.3
xdotool key alt+s
for _ in $(seq 1 1200); do
  grep -q "save thread completed." "$work/stderr" "$(log_file)" 2>/dev/null && break
  sleep 0.1
done
grep -q "save thread completed." "$work/stderr" "$(log_file)" 2>/dev/null || fail "the save did not complete"
[[ -s "$work/saved.svg" ]] || fail "no saved drawing: $(find "$work" -newer "$work/drawn.png" -type f | tr "\n" " ")"

python3 "$(dirname "$checker")/close_window.py" "$window" || fail "could not ask the window to close"
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the editor did not end after its window closed"
status=0
wait "$pid" || status=$?
[[ "$status" == 0 ]] || fail "the editor exited with $status"

saved="$work/saved.svg"
xmllint --noout "$saved" || fail "xmllint refuses the saved file"
# the merged layer as one embedded picture
grep -q '<image [^>]*xlink:href="data:image/png;base64,' "$saved" || fail "no embedded picture in the saved file"
rsvg-convert -o "$work/again.png" "$saved" || fail "rsvg-convert refuses the saved file"
convert "$work/again.png" -background white -alpha remove "$work/again.ppm"
convert "$work/drawn.png" -background white -alpha remove "$work/drawn.ppm"
python3 "$checker" shown "$work/again.ppm" "$work/drawn.ppm" || fail "the saved drawing looks different"
echo "OK"
