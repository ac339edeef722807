#!/usr/bin/env bash
# The program on screens too small for its layout, in a real X server (Xvfb
# with openbox, started at the screen's resolution as on a desktop) with a panel along the bottom that reserves 30 pixels
# (_NET_WM_STRUT), on desktops of 1366x768 at 120 DPI, 1920x1080 at 192 DPI,
# 1280x720 at 144 DPI and 1024x768 at 96 DPI:
# - the frame lies inside the work area (_NET_WORKAREA), so every control,
#   the output pane with its scroll bar among them, is on screen;
# - where the layout's size does not fit, the window fills the work area on
#   its binding side (the largest layout that fits); where it fits (1024x768
#   at 96 DPI) it keeps the size of the layout rule;
# - Start runs a report, and a mouse click on Exit ends the program with
#   status 0.
# Usage: fit_screen_test.sh path/to/quorvane path/to/quorvane_strut_panel \
#          path/to/quorvane_layout_report
# Exits 77 (skipped) when a tool is missing, except under CI (CI=true),
# where that fails.
set -euo pipefail
program=$1
panel=$2
layout_report=$3
source "$(dirname "$0")/../../scripts/x11-session.sh"
require_tools Xvfb openbox xdotool xprop xwininfo xrdb

test_start

export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI

panel_height=30

# check SIZE DPI FITS: FITS is "fits" when the layout's own size fits.
check() {
  local size=$1 dpi=$2 fits=$3 name="$1 at $2 DPI"
  x11_pids=()
  x11_start "$work" "$size" "$dpi"
  "$panel" "$panel_height" &
  pids+=($!)
  local area=""
  for _ in $(seq 100); do
    area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.* = //p' | cut -d, -f1-4 | tr -d ' ')
    [ "${area##*,}" = "$((${size#*x} - panel_height))" ] && break
    sleep 0.1
  done
  local area_x area_y area_w area_h
  IFS=, read -r area_x area_y area_w area_h <<<"$area"
  [ "$area_h" = "$((${size#*x} - panel_height))" ] || fail "$name: the panel reserves nothing: $area"

  "$program" >>"$work/program.log" 2>&1 &
  local app=$!
  pids+=("$app")
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n 1) || true
  if [ -z "$window" ]; then
    fail "$name: no window"
    return
  fi

  # The frame, once openbox has put it around the window and it has settled.
  local frame="" previous=""
  for _ in $(seq 50); do
    frame=$(x11_frame "$window")
    xprop -id "$window" _NET_FRAME_EXTENTS | grep -q = && [ "$frame" = "$previous" ] && break
    previous=$frame
    sleep 0.2
  done
  local x y w h
  read -r x y w h <<<"$(x11_client "$window")"
  local fl ft fw fh
  read -r fl ft fw fh <<<"$frame"
  if [ "$fl" -lt "$area_x" ] || [ "$ft" -lt "$area_y" ] ||
    [ $((fl + fw)) -gt $((area_x + area_w)) ] || [ $((ft + fh)) -gt $((area_y + area_h)) ]; then
    fail "$name: frame ${fw}x$fh+$fl+$ft is not inside the work area ${area_w}x$area_h+$area_x+$area_y"
  fi
  if [ "$fits" = fits ]; then
    local expected
    expected=$("$layout_report" "$dpi" 2>/dev/null | sed -n 's/^client //p')
    [ "${w}x$h" = "$expected" ] || fail "$name: client ${w}x$h, the rule gives $expected"
  elif [ "$fw" -ne "$area_w" ] && [ "$fh" -ne "$area_h" ]; then
    fail "$name: frame ${fw}x$fh fills neither side of the work area ${area_w}x$area_h"
  fi

  # Start (which has the focus), then a click in the middle of Exit, whose
  # design rectangle is 98x33+343+701 in a client area of 968 wide.
  x11_activate "$window"
  xdotool key --clearmodifiers space
  sleep 0.5
  kill -0 "$app" 2>/dev/null || fail "$name: the program ended after Start"
  local exit_x exit_y
  exit_x=$(awk -v x="$x" -v w="$w" 'BEGIN { printf "%d", x + 392 * w / 968 }')
  exit_y=$(awk -v y="$y" -v w="$w" 'BEGIN { printf "%d", y + 717.5 * w / 968 }')
  xdotool mousemove "$exit_x" "$exit_y" click 1
  local status=0
  timeout 20 tail --pid="$app" -f /dev/null || fail "$name: a click on Exit did not end the program"
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status"

  for pid in "${pids[@]}" "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}" "${x11_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  x11_pids=()
  echo "$name: client ${w}x$h, frame ${fw}x$fh+$fl+$ft in the work area ${area_w}x$area_h+$area_x+$area_y"
}

check 1366x768 120 shrinks
check 1920x1080 192 shrinks
check 1280x720 144 shrinks
check 1024x768 96 fits

if [ "$failures" -ne 0 ]; then
  cat "$work/program.log" >&2
  exit 1
fi
echo "fitting the screen: all checks passed"
