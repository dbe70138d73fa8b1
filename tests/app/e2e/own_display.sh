# Sourced by the end-to-end scripts: runs the calling script again on a virtual display of its
# own and exits with its status. The server is started on a display number of our choosing, so
# that it takes the display's lock file: with -displayfd it takes none, and servers started at the
# same moment (ours, xvfb-run -a) could end up on one display. The display is ours once its lock
# names our server and it answers; else another number is tried.
#   own_display.sh WIDTHxHEIGHTxDEPTH SCRIPT ARGS...
screen="$1"
shift
xvfb=""
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null' EXIT

# start_server NUMBER: true once a server of ours holds display NUMBER and answers
start_server() {
  # -noreset: the server would reset as its last client goes (the probe below, an editor that
  # closed), and a client connecting meanwhile is refused
  Xvfb ":$1" -screen 0 "$screen" -nolisten tcp -noreset 2>/dev/null &
  xvfb=$!
  for _ in $(seq 1 600); do
    kill -0 "$xvfb" 2>/dev/null || return 1
    if [[ -e "/tmp/.X$1-lock" && "$(tr -d ' \n' <"/tmp/.X$1-lock")" == "$xvfb" ]] &&
      DISPLAY=":$1" xdotool getdisplaygeometry >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

display=""
for attempt in $(seq 1 20); do
  n=$((200 + RANDOM % 3000))
  [[ -e "/tmp/.X$n-lock" ]] && continue
  if start_server "$n"; then
    display="$n"
    break
  fi
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
[[ -n "$display" ]] || { echo "FAIL: no virtual display of our own" >&2; exit 1; }
status=0
DISPLAY=":$display" ORVEX_E2E_INNER=1 "$@" || status=$?
exit "$status"
