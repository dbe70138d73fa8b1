#!/usr/bin/env bash
# The spot tool as a retoucher uses it, end to end on a virtual display: dark spots of 20 to 24
# pixels painted on a photo (alone, two touching, two nearly touching, a cluster of three; one
# larger than the tool, whose disc cannot hold it, only reported), the tool's size set to 32 in its
# options pop-up, the view at 100 %, one click on each spot; each click must end in a commit or
# in a message; the saved PNG is measured against the photo before the spots.
# With ORVEX_E2E_SPOT_GREY16=1 the photo is a 16-bit grey picture whose samples use their low
# bits: the saved file must stay 16-bit grey, equal outside the discs and not healed in 8-bit steps.
#   spot_xvfb.sh PENTIMORE PHOTO [SHOTS_DIR]
# Every wait is for a condition: a window, a line of the editor's trace, a file.
set -euo pipefail

binary="$1" photo="$2" shots="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"

if [[ -z "${ORVEX_E2E_INNER:-}" ]]; then
  source "$here/own_display.sh" 1920x1080x24 "$0" "$@"
fi

source "$here/editor_steps.sh"
private_session

# a part of the photo small enough to be seen whole at 100 %, and the spots painted on it
iw=1200 ih=640
convert "$photo" -crop "${iw}x${ih}+150+950" +repage -strip "$work/clean.png"
convert "$work/clean.png" "$work/clean.ppm"
tool=32
# x,y,r[,must heal]
spots="200,200,11 400,200,11 422,200,11 600,200,12 625,200,12 200,420,10 220,432,10 \
800,420,10 810,437,10 790,437,10 1000,420,17,0"
draw=()
for s in $spots; do
  IFS=, read -r sx sy sr _ <<<"$s"
  draw+=(-draw "circle $sx,$sy $((sx + sr)),$sy")
done
convert "$work/clean.png" -stroke none -fill 'rgb(40,30,20)' "${draw[@]}" "$work/spots.png"
grey16="${ORVEX_E2E_SPOT_GREY16:-}"
if [[ -n "$grey16" ]]; then
  convert "$work/clean.png" -colorspace Gray -depth 8 "$work/clean8.pgm"
  convert "$work/spots.png" -colorspace Gray -depth 8 "$work/spots8.pgm"
  python3 "$here/grey16_checks.py" make "$work/clean8.pgm" "$work/spots8.pgm" "$work/clean16.pgm" "$work/spots16.pgm"
  convert "$work/clean16.pgm" -depth 16 "$work/clean.png"
  convert "$work/spots16.pgm" -depth 16 "$work/spots.png"
  convert "$work/clean.png" -depth 8 -colorspace sRGB -type TrueColor "$work/clean.ppm"
fi

echo "1. the photo with spots, the window at the screen's size, the view at 100 %"
start "$work/spots.png"
photo_at_100 'spots\.png' "$iw" "$ih"

echo "2. the spot tool, its size 32 in the options pop-up"
xdotool key --window "$window" o
# (a pop-up of the main window: it shows on the screen, not as a window of its own)
popup_part() { import -window root "$work/$1.png" && convert "$work/$1.png" -crop "200x100+$px+$py" +repage "$work/$1.ppm"; }
differs() { (($(compare -metric AE -fuzz 10% "$work/$1.ppm" "$work/$2.ppm" null: 2>&1 | cut -d' ' -f1) > 2000)); }
popup_up() { more_than "ExecContextUI() exit" "$execs" && popup_part after && differs before after; }
# the pop-up opens at the pointer with a right click; its size field takes the number
px=$((x + 600)) py=$((y + 60))
xdotool mousemove --sync "$px" "$py"
popup_part before
execs=$(count "ExecContextUI() exit")
xdotool click 3
wait_for 30 "the tool's options pop-up" popup_up
accepts=$(count "AcceptContextUI() exit")
xdotool mousemove --sync $((px + 151)) $((py + 15)) click --repeat 2 1
xdotool key ctrl+a
xdotool type "$tool"
popup_part shown
xdotool key Return
# the pop-up holds the pointer until it has closed: a click sent before that is the pop-up's, and
# lost (a busy editor takes its time over the Return). Closed: the editor took the size and the
# pop-up's pixels are gone (not "as before it opened": a view still sharpening under load, or
# the tool's new cursor, differ from that)
popup_closed() { more_than "AcceptContextUI() exit" "$accepts" && popup_part now && differs shown now; }
wait_for 30 "the tool's options pop-up to close" popup_closed
focus_main

echo "3. one click on each spot"
messages=0 refused=0
for s in $spots; do
  IFS=, read -r sx sy _ _ <<<"$s"
  ends=$(($(count "TransactionCommit().commit") + $(count "TransactionRollback().rollback")))
  xdotool mousemove --sync $((x + sx)) $((y + sy)) click 1
  ended() { (($(count "TransactionCommit().commit") + $(count "TransactionRollback().rollback") > ends)); }
  wait_for 120 "the spot at ($sx, $sy) to be healed or refused" ended
  # a refused spot: the rollback's message stands until it is closed
  if (($(count "TransactionRollback().rollback") > refused)); then
    refused=$(count "TransactionRollback().rollback")
    wait_for 30 "the message about the spot at ($sx, $sy)" has_other_window
    messages=$((messages + 1))
    [[ -n "$shots" ]] && import -window root "$shots/spot-message-$sx-$sy.png"
    dismiss "the message about the spot at ($sx, $sy)"
    focus_main
  fi
done
echo "$messages clicks answered with a message"
if [[ -n "$shots" ]]; then
  xdotool mousemove 5 $((y + ih + 40))
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${iw}x${ih}+${x}+${y}" +repage "$shots/spots-healed.png"
fi

echo "4. saved and measured against the photo before the spots"
save_as "$work/healed.png"
close_editor
grep -q "toolsSpotSize=$tool" "$HOME/.config/Orvex/Pentimore.conf" || fail "the tool's size $tool was not kept"
if [[ -n "$grey16" ]]; then
  [[ "$(identify -format '%z %[channels]' "$work/healed.png")" == "16 gray"* ]] ||
    fail "the healed picture was saved as $(identify -format '%z-bit %[channels]' "$work/healed.png")"
  convert "$work/healed.png" -depth 16 "$work/healed16.pgm"
  python3 "$here/grey16_checks.py" check "$work/healed16.pgm" "$work/spots16.pgm" $((tool / 2)) "$spots" ||
    fail "the 16-bit grey picture lost its depth or changed beyond the tool"
  convert "$work/healed.png" -depth 8 -colorspace sRGB -type TrueColor "$work/healed.ppm"
else
  convert "$work/healed.png" "$work/healed.ppm"
fi
[[ -n "$shots" ]] && cp "$work/healed.png" "$work/clean.png" "$work/spots.png" "$shots/"
python3 "$here/spot_checks.py" "$work/healed.ppm" "$work/clean.ppm" $((tool / 2)) "$spots" ||
  fail "a spot kept its defect or pixels beyond the tool changed"
echo "OK"
