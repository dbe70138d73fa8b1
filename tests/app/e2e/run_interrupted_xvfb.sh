#!/usr/bin/env bash
# A retouch run interrupted, end to end with the editor binary on a virtual display: three
# Selection Brush strokes on a photo, Run, and while the run is going one of the cases below;
# then the run's result as the file and the history hold it:
#   whole            the run left alone, saved: the reference the other cases compare with
#   close-dont-save  the window closed, "Don't save": the editor waits for the run, the file is
#                    untouched (closing the window is how the editor quits)
#   close-save       the window closed, "Save" over the opened file: the file holds the whole result
#   close-cancel     the window closed, "Cancel": the run ends, the editor stays
#   close-save-cancel  the window closed, "Save", its dialog cancelled: the editor stays, and a
#                    save afterwards writes the whole result
#   open-dont-save   Ctrl+O, "Don't save", another file opened: the photo's file is untouched
#   open-cancel      Ctrl+O, "Cancel": the run ends, the photo stays, and Open works again
#   save             Ctrl+S: the save waits for the run, the saved file holds the whole result
#   mode             the Advanced button: the top bar is off while the run goes, the mode stays
#   undo             Ctrl+Z: nothing is taken back while the run goes
#   escape           Escape: the run ends whole or leaves the photo as it was
#   keys             tool letters, zoom keys, the window resized and minimised: as escape
# The saved results are the reference's pixels, pixel for pixel; the reference differs from the
# photo near the strokes only; undo after the run gives the photo's pixels back and redo the
# reference's; no temporary file is left beside a file written.
#   run_interrupted_xvfb.sh PENTIMORE PHOTO CASE REFERENCE.png
# Every wait is for a condition: a window, a line of the editor's trace, a file. A case whose run
# ended before the interruption reached it fails and says so.
set -euo pipefail

binary="$1" photo="$2" case_="$3" reference="$4"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1280x900x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session

# a lossless copy to edit; its bytes and pixels are the untouched oracle
convert "$photo" -strip "$work/photo.png"
cp "$work/photo.png" "$work/original.png"
cp "$work/photo.png" "$work/other.png"
convert "$work/photo.png" "$work/original.ppm"
read -r iw ih <<<"$(identify -format '%w %h' "$work/photo.png")"
# the Selection Brush current at 250 px, as an earlier session leaves it: set by keys, a key the
# window has not taken yet would change the marks
mkdir -p "$XDG_CONFIG_HOME/Orvex"
cat >"$XDG_CONFIG_HOME/Orvex/Pentimore.conf" <<'EOF'
[Tools]
Selection%20Brush\isCurrent=true
Selection%20Brush\toolsPenSize=250
EOF
# how far from a stroke the run may change pixels: half the brush, and the view's rounding (a
# screen pixel of the fitted view is some 7 pixels of the photo)
radius=$((125 + 20))

question_window() { visible_windows '^Attention$' | head -n 1; }
has_question() { [[ -n "$(question_window)" ]]; }
# answer KEY: the key typed into the save question once it has the keyboard, again while it
# stands (a key sent to the window without the keyboard may go to the main window instead)
answer() {
  local q deadline=$((SECONDS + 30)) next=0
  while ((SECONDS < deadline)); do
    q="$(question_window || true)"
    [[ -n "$q" ]] || return 0
    if ((SECONDS >= next)); then
      next=$((SECONDS + 2))
      timeout 10 xdotool windowfocus --sync "$q" 2>/dev/null || true
      has_focus "$q" && xdotool key "$1" 2>/dev/null || true
    fi
    sleep 0.1
  done
  fail "the save question stayed after $1"
}
# press KEYS: typed on the keyboard into the main window once it has the keyboard (a combination
# sent to the window as an event of its own can leave its modifier held for the dialog it opens)
press() {
  focus_main
  wait_for 30 "the main window to have the keyboard" has_focus "$window"
  xdotool key "$1"
}
editor_ended() { ! kill -0 "$pid" 2>/dev/null; }
# wait_exit: the editor ends by itself with status 0
wait_exit() {
  wait_for 120 "the editor to end" editor_ended
  reaped
}
no_leftovers() {
  local left
  left="$(find "$work" -maxdepth 1 -name '*.tmp*')"
  [[ -z "$left" ]] || fail "left beside the files written: $left"
}
# same_as PNG PPM WHAT: the file's pixels are the PPM's
same_as() {
  convert "$1" "$work/check.ppm"
  python3 "$here/run_checks.py" equal "$work/check.ppm" "$2" "$3" || fail "$3"
}
reference_ppm() {
  [[ -s "$reference" ]] || fail "no reference result at $reference (the whole case makes it)"
  convert "$reference" "$work/reference.ppm"
}
# history_round: undo gives the photo's pixels back, redo the run's result
history_round() {
  focus_main
  xdotool key --window "$window" ctrl+z
  save_as "$work/undone.png"
  same_as "$work/undone.png" "$work/original.ppm" "undo after the run: the photo"
  focus_main
  xdotool key --window "$window" ctrl+y
  save_as "$work/redone.png"
  same_as "$work/redone.png" "$work/reference.ppm" "redo after the run: the run's result"
}

start "$work/photo.png"
wait_for 60 "the main window with the photo" has_main_window 'photo\.png'
window="$(main_window 'photo\.png')"
wait_for 60 "the photo on screen" more_than "PUI.view" 0
read -r x y w h <<<"$(view_rect)"
focus_main

# three strokes, each one move between a press and a release: the window coalesces pointer
# motion under load, and a stroke of many moves would differ from one session to the next
segments=""
for off in 0 $((w / 6)) $((w / 3)); do
  sx0=$((x + w / 4 + off)) sy0=$((y + h / 4)) sx1=$((x + w / 4 + off + w / 3)) sy1=$((y + 3 * h / 4))
  commits=$(count "TransactionCommit().commit")
  xdotool mousemove --sync "$sx0" "$sy0" mousedown 1
  xdotool mousemove --sync "$sx1" "$sy1"
  xdotool mouseup 1
  wait_for 60 "the stroke to commit" more_than "TransactionCommit().commit" "$commits"
  segments+="$(((sx0 - x) * iw / w)),$(((sy0 - y) * ih / h)),$(((sx1 - x) * iw / w)),$(((sy1 - y) * ih / h)) "
done
echo "strokes in the image: $segments"

commits=$(count "TransactionCommit().commit")
ends=$(count "PUI.R-")
xdotool key --window "$window" ctrl+r
wait_for 30 "Run to start" more_than "PUI.R+" 0
run_going() { ! more_than "PUI.R-" "$ends" && ! more_than "TransactionCommit().commit" "$commits"; }
run_ended() { more_than "PUI.R-" "$ends" && more_than "TransactionCommit().commit" "$commits"; }
# still_going WHAT: WHAT was sent while the run was going, so it reached the editor mid-run
still_going() { run_going || fail "the run ended before $1 reached it: the marks are too small for this machine"; }
# the run's commit comes before the trace line LINE (the editor waited for the run first)
committed_before() {
  local commit at
  commit=$(grep -n -- "TransactionCommit().commit" "$work/stderr" | sed -n "$((commits + 1))p" | cut -d: -f1 || true)
  at=$(grep -n -- "$1" "$work/stderr" | tail -n 1 | cut -d: -f1 || true)
  [[ -n "$commit" && -n "$at" ]] && ((commit < at)) || fail "the run did not commit before \"$1\""
}

echo "case $case_"
case "$case_" in
  whole)
    wait_for 180 "the run to end" run_ended
    save_as "$work/result.png"
    convert "$work/result.png" "$work/result.ppm"
    python3 "$here/run_checks.py" marked "$work/result.ppm" "$work/original.ppm" "$radius" "$segments" ||
      fail "the run's result is not the photo changed near the strokes only"
    cp "$work/result.png" "$reference"
    cp "$work/result.ppm" "$work/reference.ppm"
    history_round
    close_editor
    ;;
  close-dont-save | close-save)
    reference_ppm
    python3 "$here/close_window.py" "$window" || fail "could not ask the window to close"
    wait_for 60 "the save question" has_question
    still_going "the close"
    if [[ "$case_" == close-dont-save ]]; then
      answer alt+d
      wait_exit
      cmp -s "$work/photo.png" "$work/original.png" || fail "the photo's file changed without a save"
    else
      answer Return
      # the save dialog proposes the opened file: Return, and Yes to replacing it
      wait_for 180 "the save dialog" has_other_window
      run_ended || fail "the save dialog came before the run ended"
      accept_replace editor_ended
      more_than "save thread completed." 0 || fail "the save did not complete"
      wait_exit
      same_as "$work/photo.png" "$work/reference.ppm" "the file saved at the close: the whole run"
    fi
    # the editor waited for the run and ended cleanly
    more_than "TransactionCommit().commit" "$commits" || fail "the editor ended before the run committed"
    log="$(find "$HOME" -name Orvex.log | head -n 1)"
    [[ -n "$log" && "$(tail -n 1 "$log")" == *"*** Logger shutdown ***"* ]] || fail "the log does not end with the logger's shutdown"
    no_leftovers
    ;;
  close-cancel)
    reference_ppm
    python3 "$here/close_window.py" "$window" || fail "could not ask the window to close"
    wait_for 60 "the save question" has_question
    still_going "the close"
    answer Escape
    wait_for 180 "the run to end" run_ended
    has_main_window 'photo\.png' || fail "the window closed after Cancel"
    save_as "$work/saved.png"
    same_as "$work/saved.png" "$work/reference.ppm" "saved after the close was cancelled: the whole run"
    history_round
    close_editor
    no_leftovers
    ;;
  close-save-cancel)
    reference_ppm
    python3 "$here/close_window.py" "$window" || fail "could not ask the window to close"
    wait_for 60 "the save question" has_question
    still_going "the close"
    answer Return
    wait_for 180 "the save dialog" has_other_window
    run_ended || fail "the save dialog came before the run ended"
    wait_for 30 "the save dialog to take the keyboard" dialog_has_focus
    cancel_save() {
      more_than "save dialog canceled." 0 && return 0
      polls=$((polls + 1))
      ((polls % 20 == 1)) && xdotool key Escape 2>/dev/null || true
      return 1
    }
    polls=0
    wait_for 30 "the save dialog to close with Escape" cancel_save
    wait_for 30 "the main window alone" no_other_window
    has_main_window 'photo\.png' || fail "the window closed after its save was cancelled"
    save_as "$work/saved.png"
    same_as "$work/saved.png" "$work/reference.ppm" "saved after the save at the close was cancelled: the whole run"
    close_editor
    cmp -s "$work/photo.png" "$work/original.png" || fail "the photo's file changed without a save over it"
    no_leftovers
    ;;
  open-dont-save)
    reference_ppm
    press ctrl+o
    wait_for 60 "the save question" has_question
    still_going "Open"
    answer alt+d
    wait_for 180 "the open dialog" has_open_dialog
    committed_before "PUI.load.2"
    type_into "$work/other.png"
    polls=0
    accept_open() {
      has_main_window 'other\.png' && return 0
      polls=$((polls + 1))
      if ((polls % 15 == 0)) && has_open_dialog; then
        xdotool key ctrl+a 2>/dev/null || true
        type_name "$work/other.png" 2>/dev/null || true
        xdotool key Return 2>/dev/null || true
      fi
      return 1
    }
    wait_for 60 "the other file to open" accept_open
    window="$(main_window 'other\.png')"
    wait_for 60 "the other file's load to end" more_than "load thread completed." 1
    cmp -s "$work/photo.png" "$work/original.png" || fail "the photo's file changed without a save"
    close_editor
    no_leftovers
    ;;
  open-cancel)
    reference_ppm
    press ctrl+o
    wait_for 60 "the save question" has_question
    still_going "Open"
    answer Escape
    wait_for 180 "the run to end" run_ended
    has_main_window 'photo\.png' || fail "the photo's window went after Cancel"
    # the cancelled Open left no command going: the next one asks again and shows its dialog
    press ctrl+o
    wait_for 60 "the save question of the second Open" has_question
    answer alt+d
    wait_for 60 "the open dialog" has_open_dialog
    wait_for 30 "the open dialog to take the keyboard" dialog_has_focus
    cancel_open() {
      has_open_dialog || return 0
      polls=$((polls + 1))
      ((polls % 20 == 1)) && xdotool key Escape 2>/dev/null || true
      return 1
    }
    polls=0
    wait_for 30 "the open dialog to close with Escape" cancel_open
    wait_for 30 "the open dialog to be cancelled" more_than "load dialog canceled." 0
    save_as "$work/saved.png"
    same_as "$work/saved.png" "$work/reference.ppm" "saved after Open was cancelled: the whole run"
    close_editor
    cmp -s "$work/photo.png" "$work/original.png" || fail "the photo's file changed without a save"
    no_leftovers
    ;;
  save)
    reference_ppm
    before=$(count "save thread completed.")
    press ctrl+s
    still_going "Ctrl+S"
    wait_for 180 "the save dialog" has_other_window
    run_ended || fail "the save dialog came before the run ended"
    save_in_dialog "$work/saved.png" "$before"
    same_as "$work/saved.png" "$work/reference.ppm" "saved during the run: the whole run"
    history_round
    close_editor
    no_leftovers
    ;;
  mode)
    reference_ppm
    # the Advanced button of the top bar, at its place in the window
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --sync $((X + 398)) $((Y + 17)) click 1
    still_going "the Advanced button"
    wait_for 180 "the run to end" run_ended
    # the side panel as it is now, and after the button once more: it changes only if the mode
    # is still express (a click that had switched mid-run would leave nothing to change)
    side() { import -window root -crop "$((WIDTH - 300))x$((HEIGHT - 240))+$((X + WIDTH - 300))+$((Y + 240))" "$work/$1.ppm"; }
    side before
    panel_changed() { side now && (($(compare -metric AE -fuzz 10% "$work/before.ppm" "$work/now.ppm" null: 2>&1 | cut -d' ' -f1) > 2000)); }
    focus_main
    xdotool mousemove --sync $((X + 398)) $((Y + 17)) click 1
    wait_for 30 "the Advanced button to change the side panel after the run" panel_changed
    save_as "$work/saved.png"
    same_as "$work/saved.png" "$work/reference.ppm" "saved after the mode button during the run: the whole run"
    close_editor
    grep -q '^isExpress=false' "$XDG_CONFIG_HOME/Orvex/Pentimore.conf" || fail "the mode was not advanced at the end"
    ;;
  undo)
    reference_ppm
    press ctrl+z
    still_going "Ctrl+Z"
    wait_for 180 "the run to end" run_ended
    save_as "$work/saved.png"
    same_as "$work/saved.png" "$work/reference.ppm" "saved after Ctrl+Z during the run: the whole run"
    history_round
    close_editor
    no_leftovers
    ;;
  escape | keys)
    reference_ppm
    if [[ "$case_" == escape ]]; then
      press Escape
    else
      press e
      for k in o s b ctrl+plus ctrl+plus ctrl+minus; do xdotool key "$k"; done
      xdotool windowsize "$window" 900 700
      xdotool windowminimize "$window"
      xdotool windowmap "$window"
      xdotool windowsize "$window" 1280 900
    fi
    still_going "the $case_ keys"
    # the run ends as a step of its own or as none
    wait_for 180 "the run to end" more_than "PUI.R-" "$ends"
    save_as "$work/saved.png"
    convert "$work/saved.png" "$work/check.ppm"
    if python3 "$here/run_checks.py" equal "$work/check.ppm" "$work/reference.ppm" "the whole run"; then
      more_than "TransactionCommit().commit" "$commits" || fail "the whole run is on screen without its step"
      history_round
    else
      same_as "$work/saved.png" "$work/original.ppm" "neither the whole run nor the photo after $case_"
      if more_than "TransactionCommit().commit" "$commits"; then
        fail "the photo came back but the run made a step"
      fi
    fi
    close_editor
    no_leftovers
    ;;
  *) fail "no case $case_" ;;
esac
echo "OK"
