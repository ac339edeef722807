#!/usr/bin/env bash
# The window follows its screen while it is open, in a real X server (Xvfb
# with openbox and a panel that reserves the bottom 30 pixels), started at
# 1920x1080 and 120 DPI with a report in its output pane:
# - the screen's mode changes (xrandr) to 1366x768: the window is laid out
#   again to fill the smaller work area on its binding side; back at
#   1920x1080 it has the rule's size again;
# - the desktop's resolution changes (Xft.dpi through xrdb) to 144, where the
#   rule's size fits (the layout of quorvane_layout_report 144), then to 192,
#   where it does not (the work area filled on its binding side);
# - the screen is split into two monitors (xrandr --setmonitor), and the
#   window is moved onto the small one (640x480): it is fitted to that one;
# after each change the frame lies inside the work area of the window's screen;
# at the end a click on Exit ends the program with status 0.
# Usage: screen_change_test.sh path/to/quorvane path/to/quorvane_strut_panel \
#          path/to/quorvane_layout_report
# Exits 77 (skipped) when a tool is missing, except under CI (CI=true).
set -euo pipefail
program=$1
panel=$2
layout_report=$3
source "$(dirname "$0")/../../scripts/x11-session.sh"
require_tools Xvfb openbox xdotool xprop xwininfo xrdb xrandr

test_start
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI
panel_height=30

# Xvfb's one output takes modes up to the size it started with: each new one
# is made (cvt's timings do not matter to a virtual screen) and chosen.
set_mode() {
  local size=$1 output
  output=$(xrandr | awk '/ connected/ {print $1; exit}')
  if ! xrandr | grep -q "^ *$size "; then
    xrandr --newmode "$size" 60 "${size%x*}" $((${size%x*} + 8)) $((${size%x*} + 16)) \
      $((${size%x*} + 24)) "${size#*x}" $((${size#*x} + 1)) $((${size#*x} + 2)) \
      $((${size#*x} + 3))
    xrandr --addmode "$output" "$size"
  fi
  xrandr --output "$output" --mode "$size"
}

work_area() { xprop -root _NET_WORKAREA | sed -n 's/.* = //p' | cut -d, -f1-4 | tr -d ' ' | tr , ' '; }

# settled NAME CHECK: waits up to 20 seconds for the window's frame to stay the
# same for a second with CHECK (a function of "fl ft fw fh x y w h") true.
settled() {
  local name=$1 check=$2 previous="" now=""
  for _ in $(seq 100); do
    now="$(x11_frame "$window") $(x11_client "$window")"
    if [ "$now" = "$previous" ] && $check $now; then
      stable=$((stable + 1))
      [ "$stable" -ge 5 ] && { echo "$name: frame and client $now"; return 0; }
    else
      stable=0
    fi
    previous=$now
    sleep 0.2
  done
  fail "$name: the window did not settle as expected: frame and client $now"
}

# Checks for settled: the frame inside the area (ax ay aw ah), and the client
# area of the rule's size (expected_client) or filling a side of the area.
area=()
expected_client=
inside() {
  [ "$1" -ge "${area[0]}" ] && [ "$2" -ge "${area[1]}" ] &&
    [ $(($1 + $3)) -le $((area[0] + area[2])) ] && [ $(($2 + $4)) -le $((area[1] + area[3])) ]
}
of_rule_size() { inside "$@" && [ "$7x$8" = "$expected_client" ]; }
filling() { inside "$@" && { [ "$3" -eq "${area[2]}" ] || [ "$4" -eq "${area[3]}" ]; }; }

rule_size() { "$layout_report" "$1" 2>/dev/null | sed -n 's/^client //p'; }

# wait_work_area W H: openbox publishes the work area after a change of the screen.
wait_work_area() {
  for _ in $(seq 100); do
    read -r -a area <<<"$(work_area)"
    [ "${area[2]}" = "$1" ] && [ "${area[3]}" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the work area is ${area[*]}, not ${1}x$2"
}

x11_start "$work" 1920x1080
echo "Xft.dpi: 120" | xrdb -merge
"$panel" "$panel_height" &
pids+=($!)
wait_work_area 1920 $((1080 - panel_height))

"$program" >>"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n 1) || true
[ -n "$window" ] || { cat "$work/program.log" >&2; echo "FAIL: no window" >&2; exit 1; }
expected_client=$(rule_size 120)
settled "1920x1080 at 120 DPI" of_rule_size
x11_activate "$window"
xdotool key --clearmodifiers space

set_mode 1366x768
wait_work_area 1366 $((768 - panel_height))
settled "the screen changed to 1366x768" filling

set_mode 1920x1080
wait_work_area 1920 $((1080 - panel_height))
settled "the screen changed back to 1920x1080" of_rule_size

echo "Xft.dpi: 144" | xrdb -merge
expected_client=$(rule_size 144)
settled "Xft.dpi changed to 144" of_rule_size
echo "Xft.dpi: 192" | xrdb -merge
settled "Xft.dpi changed to 192" filling

echo "Xft.dpi: 120" | xrdb -merge
expected_client=$(rule_size 120)
settled "Xft.dpi changed back to 120" of_rule_size
output=$(xrandr | awk '/ connected/ {print $1; exit}')
xrandr --setmonitor large 1280/338x1080/286+0+0 "$output" >/dev/null
xrandr --setmonitor small 640/169x480/127+1280+0 none >/dev/null
# The frame's left edge at 1290 puts the window's centre on the small monitor.
xdotool windowmove "$window" 1290 0
area=(1280 0 640 480)
settled "moved onto a 640x480 monitor" filling

# A click in the middle of Exit (98x33+343+701 at the design size) ends it.
read -r _ _ _ _ x y w _ <<<"$(x11_frame "$window") $(x11_client "$window")"
xdotool mousemove "$(awk -v x="$x" -v w="$w" 'BEGIN { printf "%d", x + 392 * w / 968 }')" \
  "$(awk -v y="$y" -v w="$w" 'BEGIN { printf "%d", y + 717.5 * w / 968 }')" click 1
status=0
timeout 20 tail --pid="$app" -f /dev/null || fail "a click on Exit did not end the program"
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

if [ "$failures" -ne 0 ]; then
  cat "$work/program.log" >&2
  exit 1
fi
echo "the window follows its screen: all checks passed"
