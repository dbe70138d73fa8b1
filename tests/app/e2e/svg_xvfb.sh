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
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session
cp "$drawing" "$work/drawing.svg"
rsvg-convert -o "$work/drawn.png" "$work/drawing.svg"
# the shared steps' report, with this test's own files kept
shared_fail="$(declare -f fail | tail -n +2)"
eval "report_and_exit() $shared_fail"
fail() {
  if [[ -n "${ORVEX_E2E_DEBUG:-}" ]]; then
    cp "$work/kept.svg" "$ORVEX_E2E_DEBUG/svg_saved.svg" 2>/dev/null || true
    import -window root "$ORVEX_E2E_DEBUG/svg_failed.png" 2>/dev/null || true
  fi
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  report_and_exit "$@"
}

window=""
start "$work/drawing.svg"
wait_for 120 "a main window with the drawing's name in its title" has_main_window 'drawing\.svg'
window="$(main_window 'drawing\.svg')"
# the loader traces a document of more than one layer before merging it
wait_for 60 "the drawing to come in as layers" grep -q "PUI.load.5" "$work/stderr"

# the view's rectangle on the screen against rsvg-convert's drawing at that size
screen_shows_drawing() {
  local rect x y w h
  rect="$(view_rect)"
  [[ -n "$rect" ]] || return 1
  read -r x y w h <<<"$rect"
  import -window root "$work/screen.png" || return 1
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.ppm" || return 1
  convert "$work/drawn.png" -background white -alpha remove -resize "${w}x${h}!" "$work/expected.ppm" || return 1
  python3 "$checker" shown "$work/shown.ppm" "$work/expected.ppm" >"$work/shown.txt" 2>&1
}
wait_for 120 "the screen to show the drawing" screen_shows_drawing
cat "$work/shown.txt"

# Ctrl+S asks first whether to switch to a format that keeps the (made-up) profile: No, the
# drawing stays SVG; then the file dialog, which keeps the name
save_dialog() { visible_windows '^Save as' | tail -n 1; }
has_save_dialog() { [[ -n "$(save_dialog)" ]]; }
open_dialog_with ctrl+s "the question after Ctrl+S"
# No once the question holds the keyboard, again while no file dialog follows (a key sent as
# the box appears may reach no window)
for ((i = 0; i < 600; ++i)); do
  has_save_dialog && break
  if ((i % 30 == 0)) && dialog_has_focus; then
    xdotool key --window "$(other_window)" alt+n 2>/dev/null || true
  fi
  sleep 0.1
done
has_save_dialog || fail "no file dialog after the question"
files="$(save_dialog)"
wait_for 30 "the file dialog to take the keyboard" has_focus "$files"
# a new file beside the drawing (no question whether to replace it): its bare name, in the
# dialog's folder, the drawing's; no name there starts with its letter, so the name field's
# completion list does not pop up as it is typed (a key typed as the list appears is lost)
xdotool key ctrl+a
xdotool type --delay 20 "kept.svg"
# the Save button by its mnemonic, again while the dialog stands: the first may only close the
# name field's completion list
for ((i = 0; i < 600; ++i)); do
  grep -q "save thread completed." "$work/stderr" && break
  if ((i % 30 == 0)) && has_save_dialog && has_focus "$files"; then
    xdotool key --window "$files" alt+s 2>/dev/null || true
  fi
  sleep 0.1
done
wait_for 120 "the save to complete" grep -q "save thread completed." "$work/stderr"
[[ -s "$work/kept.svg" ]] || fail "no saved drawing: $(find "$work" -newer "$work/drawn.png" -type f | tr "\n" " ")"

python3 "$here/close_window.py" "$window" || fail "could not ask the window to close"
pid_now="$pid"
pid=""  # the editor ends now: waiting on it must not count as a failure
for ((i = 0; i < 600; ++i)); do
  kill -0 "$pid_now" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid_now" 2>/dev/null && { pid="$pid_now"; fail "the editor did not end after its window closed"; }
status=0
wait "$pid_now" || status=$?
[[ "$status" == 0 ]] || fail "the editor exited with $status"

saved="$work/kept.svg"
xmllint --noout "$saved" || fail "xmllint refuses the saved file"
# the merged layer as one embedded picture
grep -q '<image [^>]*xlink:href="data:image/png;base64,' "$saved" || fail "no embedded picture in the saved file"
rsvg-convert -o "$work/again.png" "$saved" || fail "rsvg-convert refuses the saved file"
convert "$work/again.png" -background white -alpha remove "$work/again.ppm"
convert "$work/drawn.png" -background white -alpha remove "$work/drawn.ppm"
python3 "$checker" shown "$work/again.ppm" "$work/drawn.ppm" || fail "the saved drawing looks different"
echo "OK"
