#!/usr/bin/env bash
# The end-to-end steps' window searches against an xdotool that fails as the real one does when a
# window goes during a search (BadWindow, status 1) or finds nothing (status 1, no error): a search
# that died is made again, one that found nothing is empty, and neither ends a set -e script.
#   window_search_test.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# fake xdotool: the first DIES searches fail with BadWindow, then the search prints the ids of
# FOUND (comma-separated; none: it fails as one that found nothing)
cat >"$scratch/xdotool" <<'FAKE'
#!/usr/bin/env bash
[[ "$1" == search ]] || exit 0
n=$(($(cat "$FAKE_DIR/calls" 2>/dev/null || echo 0) + 1))
echo "$n" >"$FAKE_DIR/calls"
if ((n <= FAKE_DIES)); then
  echo "X Error of failed request:  BadWindow (invalid Window parameter)" >&2
  exit 1
fi
[[ -n "$FAKE_FOUND" ]] || exit 1
tr ',' '\n' <<<"$FAKE_FOUND"
FAKE
chmod +x "$scratch/xdotool"

failed=0
# dies found expected: the id main_window gives
while read -r dies found expected; do
  rm -f "$scratch/calls"
  [[ "$found" == - ]] && found=""
  [[ "$expected" == - ]] && expected=""
  got="$(PATH="$scratch:$PATH" FAKE_DIR="$scratch" FAKE_DIES="$dies" FAKE_FOUND="$found" bash -c '
    set -euo pipefail
    work="$1" pid=""
    source "$2/editor_steps.sh"
    window="$(main_window "x")"
    echo "ok $window"' _ "$scratch" "$here" 2>&1)" || got="exit $? $got"
  if [[ "$got" != "ok $expected" ]]; then
    echo "FAIL: $dies searches dying, then \"$found\": got \"$got\", expected \"ok $expected\"" >&2
    failed=1
  fi
done <<'CASES'
0 42 42
1 42 42
3 42,43 42
0 - -
2 - -
CASES
exit "$failed"
