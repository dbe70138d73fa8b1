# Sourced by the end-to-end scripts of the editor: the steps they share. They use the caller's
# $work (a folder with the editor's stderr in $work/stderr), $binary, $pid and $window.

fail() {
  echo "FAIL: $*" >&2
  [[ -d "$work" ]] || echo "  (the scratch folder $work is gone: removed from outside the test)" >&2
  for w in $(visible_windows '.'); do
    echo "  visible window $w: $(xdotool getwindowname "$w" 2>/dev/null)" >&2
  done
  if [[ -n "${ORVEX_E2E_DEBUG:-}" ]]; then
    local name
    name="$(basename "$0" .sh)"
    import -window root "$ORVEX_E2E_DEBUG/$name-failed.png" || true
    cp "$work/stderr" "$ORVEX_E2E_DEBUG/$name-stderr" || true
  fi
  tail -n 30 "$work/stderr" >&2 || true
  exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls the command every 0.1 s until it succeeds, for
# SECONDS of wall time (a check that grabs the screen takes a second itself on a loaded machine:
# counting polls let a lost step run into ctest's timeout, with nothing kept of what was on screen)
wait_for() {
  local deadline=$((SECONDS + $1)) what="$2"
  shift 2
  while ((SECONDS < deadline)); do
    "$@" && return 0
    [[ -n "$pid" ]] && ! kill -0 "$pid" 2>/dev/null && fail "the editor ended while waiting for $what"
    sleep 0.1
  done
  "$@" && return 0
  fail "timed out waiting for $what"
}

# visible_windows NAME: the ids of the visible windows whose name matches NAME, none when there are
# none. This xdotool's search dies with BadWindow when any window goes while it walks the tree (a
# dialog closing as the file it opened shows): that search is made again, never taken as a failure
# of the script (with set -e, a silent exit at the assignment that took its id)
visible_windows() {
  local found i
  for ((i = 0; i < 10; ++i)); do
    if found="$(xdotool search --onlyvisible --name "$1" 2>&1)"; then
      grep -x '[0-9]\+' <<<"$found" || true
      return 0
    fi
    [[ "$found" == *"X Error"* ]] || return 0
  done
}

count() { grep -c -- "$1" "$work/stderr" 2>/dev/null || true; }
more_than() { (($(count "$1") > $2)); }
main_window() { visible_windows "$1" | head -n 1; }
has_main_window() { [[ -n "$(main_window "$1")" ]]; }
# a visible top-level window other than the main one: a message box or a dialog
other_window() { visible_windows '.' | grep -vx "$window" | tail -n 1; }
has_other_window() { [[ -n "$(other_window)" ]]; }
no_other_window() { [[ -z "$(other_window)" ]]; }
# the editor's message boxes are titled with the product and its version alone
message_window() { visible_windows 'v\.[0-9.]+$' | grep -vx "$window" | head -n 1; }
has_message_window() { [[ -n "$(message_window)" ]]; }
open_dialog_window() { visible_windows '^Select file to open$' | head -n 1; }
has_open_dialog() { [[ -n "$(open_dialog_window)" ]]; }
# (bounded: xdotool's --sync waits without end for a focus the server never reports, and a stuck
# step should fail at the next wait with what was on screen, not at ctest's timeout)
focus_main() {
  timeout 10 xdotool windowactivate --sync "$window" 2>/dev/null ||
    timeout 10 xdotool windowfocus --sync "$window" || true
}
# type_into PATH: PATH's name typed over the field's text once a dialog holds the keyboard (keys
# sent before go to whatever had it: the main window, or no window at all), then Return
has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }
dialog_has_focus() {
  local f
  f="$(xdotool getwindowfocus 2>/dev/null)" || return 1
  [[ "$f" != "$window" ]] && visible_windows '.' | grep -qx "$f"
}
type_into() {
  wait_for 30 "the dialog to take the keyboard" dialog_has_focus
  xdotool key ctrl+a
  type_name "$1"
  xdotool key Return
}
# type_name PATH: PATH's bare name typed into the file dialog's name field, over what is selected
# there. The editor's file dialogs open in the folder of the file last opened or saved, which the
# callers keep in PATH's folder. A key typed as the field's completion list pops up can be lost,
# and the list pops up whenever the text so far begins a name in the folder (a whole path: at
# each "/"): so the suffix goes first (no name there begins with "."), then the rest in front of
# it, and no text on the way begins a name there unless it is the whole name
type_name() {
  local name="${1##*/}"
  if [[ "$name" == ?*.* ]]; then
    xdotool type ".${name##*.}"
    xdotool key Home
    name="${name%.*}"
  fi
  xdotool type "$name"
}
view_rect() { grep -ho 'PUI.view [0-9-]* [0-9-]* [0-9]* [0-9]*' "$work/stderr" | tail -n 1 | cut -d' ' -f2-; }

# photo_at_100 TITLE WIDTH HEIGHT: once the main window titled TITLE shows its photo (WIDTH x
# HEIGHT pixels), the window at the screen's size and the view at 100 %; sets $window and the
# view's corner on the screen in $x and $y
photo_at_100() {
  local title="$1" iw="$2" ih="$3" views i
  wait_for 60 "the main window with the photo" has_main_window "$title"
  window="$(main_window "$title")"
  wait_for 60 "the photo on screen" more_than "PUI.view" 0
  views=$(count "PUI.view")
  # the window opens at the screen's corner: only its size changes, so the trace's screen position
  # of the view never lags behind a move
  xdotool windowsize "$window" 1920 1080
  wait_for 30 "the view to follow the window's size" more_than "PUI.view" "$views"
  focus_main
  # the zoom presets step up from the fitted scale to 100 %
  at_100() {
    read -r _ _ w h <<<"$(view_rect)"
    ((w == iw && h == ih))
  }
  for ((i = 0; i < 12; ++i)); do
    at_100 && break
    views=$(count "PUI.view")
    xdotool key --window "$window" plus
    wait_for 30 "the view to zoom in" more_than "PUI.view" "$views"
  done
  at_100 || fail "the view did not reach 100 %: $(view_rect)"
  read -r x y _ _ <<<"$(view_rect)"
}

# dismiss DESCRIPTION: closes the message box(es) standing, again while one stands: Return and
# Escape in turn to each window other than the main one (both close a box with only OK)
dismiss() {
  local key=Return w
  for ((i = 0; i < 600; ++i)); do
    no_other_window && return 0
    if ((i % 15 == 0)); then
      for w in $(visible_windows '.' | grep -vx "$window"); do
        xdotool windowactivate --sync "$w" 2>/dev/null || true
        xdotool key --clearmodifiers "$key" 2>/dev/null || true
      done
      [[ "$key" == Return ]] && key=Escape || key=Return
    fi
    sleep 0.1
  done
  fail "timed out waiting for $1 to close"
}

# open_dialog_with KEY DESCRIPTION: presses KEY in the main window, again while no dialog shows
# (a key that reaches the window before it has the focus back is lost)
open_dialog_with() {
  for ((i = 0; i < 600; ++i)); do
    has_other_window && return 0
    if ((i % 50 == 0)); then
      focus_main
      xdotool key --window "$window" "$1" 2>/dev/null || true
    fi
    sleep 0.1
  done
  fail "timed out waiting for $2"
}

# private_session: a scratch folder $work, removed at exit with the editor still running, as the
# home of the editor's settings; the real display; the trace the steps wait on
private_session() {
  work="$(mktemp -d)"
  pid=""
  trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents"
  mkdir -p "$HOME" "$XDG_DOCUMENTS_DIR"
  export QT_QPA_PLATFORM=xcb ORVEX_LOG_RULES="default=debug"
}

# select_spot_remover: key O until the filter traces the switch (the Spot Remover is entry 9); a
# key the window did not take yet is sent again
spot_remover_selected() { grep -q "OnToolPaletteTriggered(9)" "$work/stderr" 2>/dev/null; }
select_spot_remover() {
  local i
  for ((i = 0; i < 600; ++i)); do
    spot_remover_selected && return 0
    ((i % 50 == 0)) && xdotool key --window "$window" o
    sleep 0.1
  done
  spot_remover_selected || fail "key O did not select the Spot Remover"
}

start() {
  : >"$work/stderr"
  "$binary" "$@" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
}

# close_editor: asks the window to close, answers "save changes?" with its "&Don't save" button
# (Alt+D: the question is a plain dialog, a bare letter is no mnemonic there), waits for the exit
close_editor() {
  python3 "$here/close_window.py" "$window" || fail "could not ask the window to close"
  for ((i = 0; i < 300; ++i)); do
    kill -0 "$pid" 2>/dev/null || break
    if has_other_window; then
      xdotool key --window "$(other_window)" alt+d 2>/dev/null || true
    fi
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the editor did not end after its window closed"
  reaped
}

# reaped: the editor, ended, exited with status 0
reaped() {
  local status=0
  wait "$pid" || status=$?
  pid=""
  [[ "$status" == 0 ]] || fail "the editor exited with $status"
}

# accept_replace DONE...: the save dialog stands with the opened file's name; Return takes it, the
# question whether to replace the file is answered Yes and a format's options take their defaults,
# each again while its window stands and the save has not started, until the command DONE holds
accept_replace() {
  wait_for 30 "the save dialog to take the keyboard" dialog_has_focus
  xdotool key Return
  local key=y
  for ((i = 1; i <= 1200; ++i)); do
    "$@" && break
    if ((i % 15 == 0)) && has_other_window && ! grep -q "save thread" "$work/stderr"; then
      xdotool windowactivate --sync "$(other_window)" 2>/dev/null || true
      xdotool key "$key"
      [[ "$key" == y ]] && key=Return || key=y
    fi
    sleep 0.1
  done
}

# save_as PATH: Ctrl+S, PATH's name typed into the file dialog, the format's options taken as they
# are; once more when the dialog wrote another file (a key of the name lost as it was typed)
save_as() {
  local attempt started
  for attempt in 1 2; do
    started="$(date '+%Y-%m-%d %H:%M:%S.%N')"
    save_attempt "$1" "$started" && return 0
    echo "saving $1 wrote no such file$(written_since "$started" "$1"): saving again" >&2
    dismiss "the windows left by the save of $1"
  done
  fail "$1 was not written"
}

# save_attempt PATH TIME: Ctrl+S, PATH typed into the dialog; true once the save completed and
# wrote PATH after TIME (an earlier save may have left one)
save_attempt() {
  local before
  before=$(count "save thread completed.")
  open_dialog_with ctrl+s "the save dialog"
  type_and_save "$1" "$before" && [[ -s "$1" && -n "$(find "$1" -newermt "$2")" ]]
}

# written_since TIME PATH: the files the editor wrote beside PATH since TIME, PATH aside (removed: a
# test must not take them for its own)
written_since() {
  local f new
  new="$(find "$(dirname "$2")" -maxdepth 1 -type f -newermt "$1" ! -name 'std*' ! -name '*.log')"
  for f in $new; do
    [[ "$f" == "$2" ]] && continue
    echo -n " (${f##*/} instead)"
    rm -f "$f"
  done
}

# save_in_dialog PATH BEFORE: the save dialog stands; PATH's name typed into it, the format's
# options taken as they are, until the trace counts more than BEFORE completed saves
save_in_dialog() {
  type_and_save "$1" "$2" || fail "saving $1 did not complete"
  [[ -s "$1" ]] || fail "$1 was not written"
}

# type_and_save PATH BEFORE: as save_in_dialog; false when the save did not complete
type_and_save() {
  local before="$2"
  wait_for 30 "the save dialog to take the keyboard" dialog_has_focus
  type_into "$1"
  # Return again while a window stands: the first may only close the name completer's list,
  # and the format's options page takes its default button
  for ((i = 1; i <= 600; ++i)); do
    more_than "save thread completed." "$before" && break
    if ((i % 20 == 0)) && has_other_window; then
      xdotool windowactivate --sync "$(other_window)" 2>/dev/null || true
      xdotool key Return
    fi
    sleep 0.1
  done
  more_than "save thread completed." "$before"
}

# return_while_open PATH: while the dialog stands, the whole name again and Return (the first
# Return may only close the name completer's list, and a key typed as that list pops up can be
# lost); the dialog has the keyboard, as type_into waited for. The caller sets polls to 0 first
return_while_open() {
  polls=$((polls + 1))
  if ((polls % 15 == 0)) && has_open_dialog; then
    xdotool key ctrl+a 2>/dev/null || true
    type_name "$1" 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
  fi
}
