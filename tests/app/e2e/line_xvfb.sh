#!/usr/bin/env bash
# The line tool as a retoucher uses it, end to end on a virtual display: a thin light line drawn
# level across dark grass and a light blade, marked with the Selection Brush a few pixels wider
# than the tool's squares reach, then the Linear Retouch tool dragged along it. The saved PNG is
# measured against the photo before the line: the blade must run on across the line, not take
# the tone of the grass at the mark's ends.
#   line_xvfb.sh PENTIMORE PHOTO [SHOTS_DIR]
# Every wait is for a condition: a window, a line of the editor's trace, a file.
set -euo pipefail

binary="$1" photo="$2" shots="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1920x1080x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session

# grass with a blade, the line on row ly from lx0 to lx1, the mark `half` rows either side
iw=480 ih=320 ly=200 lx0=40 lx1=440 half=7
convert "$photo" -crop "${iw}x${ih}+1400+520" +repage -strip "$work/clean.png"
convert "$work/clean.png" "$work/clean.ppm"
convert "$work/clean.png" -stroke 'rgb(225,235,210)' -strokewidth 3 -draw "line $lx0,$ly $lx1,$ly" "$work/line.png"
# the advanced mode (its tool bar holds the line tool) and a brush 2 * half + 1 wide
mkdir -p "$XDG_CONFIG_HOME/Orvex"
printf '[General]\nisExpress=false\n\n[Tools]\nSelection%%20Brush\\toolsPenSize=%d\n' $((2 * half + 1)) \
  >"$XDG_CONFIG_HOME/Orvex/Pentimore.conf"

echo "1. the photo with the line, the window at the screen's size, the view at 100 %"
start "$work/line.png"
photo_at_100 'line\.png' "$iw" "$ih"

echo "2. the Selection Brush along the line"
last_tool() { grep -o 'OnToolPaletteTriggered([0-9]*)' "$work/stderr" | tail -n 1; }
brush_selected() { [[ "$(last_tool)" == "OnToolPaletteTriggered(1)" ]]; }
for ((i = 0; i < 600; ++i)); do
  brush_selected && break
  ((i % 50 == 0)) && xdotool key --window "$window" b
  sleep 0.1
done
brush_selected || fail "key B did not select the Selection Brush"
commits=$(count "TransactionCommit().commit")
xdotool mousemove --sync $((x + lx0 - 10)) $((y + ly)) mousedown 1
for ((px = lx0; px <= lx1 + 10; px += 10)); do xdotool mousemove --sync $((x + px)) $((y + ly)); done
xdotool mouseup 1
wait_for 60 "the mark to commit" more_than "TransactionCommit().commit" "$commits"

echo "3. the line tool dragged along the mark"
# the line tool has no key: its button in the tool bar at the window's left edge, found by the
# trace of the switch (the buttons above it only select their own tools)
eval "$(xdotool getwindowgeometry --shell "$window")"
line_selected() { [[ "$(last_tool)" == "OnToolPaletteTriggered(6)" ]]; }
for ((by = 40; by <= 480; by += 7)); do
  line_selected && break
  switches=$(count "OnToolPaletteTriggered")
  xdotool mousemove --sync $((X + 13)) $((Y + by)) click 1
  for ((i = 0; i < 20; ++i)); do
    (($(count "OnToolPaletteTriggered") > switches)) && break
    sleep 0.1
  done
done
line_selected || fail "no button of the tool bar selected the line tool"
focus_main
commits=$(count "TransactionCommit().commit")
xdotool mousemove --sync $((x + lx0 - 20)) $((y + ly)) mousedown 1
for ((px = lx0; px <= lx1 + 20; px += 20)); do xdotool mousemove --sync $((x + px)) $((y + ly)); done
xdotool mouseup 1
wait_for 120 "the line to be restored" more_than "TransactionCommit().commit" "$commits"
if [[ -n "$shots" ]]; then
  xdotool mousemove 5 $((y + ih + 40))
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${iw}x${ih}+${x}+${y}" +repage "$shots/line-restored.png"
fi

echo "4. saved and measured against the photo before the line"
save_as "$work/restored.png"
close_editor
convert "$work/restored.png" "$work/restored.ppm"
[[ -n "$shots" ]] && cp "$work/restored.png" "$work/clean.png" "$work/line.png" "$shots/"
python3 "$here/line_checks.py" "$work/restored.ppm" "$work/clean.ppm" "$lx0" "$lx1" "$ly" "$half" ||
  fail "the fill under the line strays from the photo, or pixels beyond the line changed"
echo "OK"
