#!/usr/bin/env bash
# The program in a real X server (Xvfb with openbox) on desktops of 120, 96,
# 144 and 192 pixels per inch, set as desktops set it (the Xft.dpi resource):
# - the client size and every control's rectangle, each control made a native
#   X window and read with xwininfo: at 120 exactly the design table, at the
#   others the layout that the window computes off-screen for that resolution
#   (quorvane_layout_report), so that Qt scales nothing on top of it;
# - at 120 the frame: the hints that window managers read (_MOTIF_WM_HINTS,
#   WM_NORMAL_HINTS, the window type) and the actions openbox then allows;
# - at 120 Start runs and Exit ends the program with status 0.
# Usage: window_e2e.sh path/to/quorvane path/to/quorvane_layout_report
# Exits 77 (skipped) when a tool is missing, except under CI (CI=true).
set -euo pipefail
program=$1
layout_report=$2

source "$(dirname "$0")/../../scripts/x11-session.sh"
require_tools Xvfb xdotool openbox xprop xwininfo xrdb
test_start
program_pid=

# The design table at 120 pixels per inch: the client area, then each control.
design_layout="client 968x806
Memo 441x237+21+26
Label1 110x22+21+303
Edit1 64x30+167+302
Label2 66x22+239+306
Label3 110x22+21+356
SpinEdit 64x33+167+354
Label5 66x22+239+358
Label4 330x22+21+418
Image1 258x307+44+479
Button1 98x33+343+575
Button2 98x33+343+701
TBodyOutMemo 462x760+481+26"

# A layout as "client WxH" and the controls' rectangles in sorted order: the
# native windows carry no names, so the rectangles are compared as a set.
comparable() { sed -n '1p' <<<"$1"; sed '1d; s/^[^ ]* //' <<<"$1" | sort; }

# The window of the running program as the same kind of layout.
window_layout() {
  xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print "client " w "x" h}'
  xwininfo -children -id "$1" |
    sed -n 's/.*)  *\([0-9]*x[0-9]*[+-][0-9]*[+-][0-9]*\)  .*/- \1/p'
}

# Starts the program with each control a native window; sets window.
launch() {
  QT_USE_NATIVE_WINDOWS=1 "$program" >>"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n 1) || true
  if [ -z "$window" ]; then
    echo "no window at $1 DPI" >&2
    cat "$work/program.log" "$work/openbox.log" >&2
    exit 1
  fi
}

# Waits for the program to end and checks that it ended with status 0.
expect_exit_zero() {
  local status=0
  timeout 30 tail --pid="$program_pid" -f /dev/null || fail "$1: the program did not end"
  wait "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "$1: exit status $status"
}

check_layout() {
  local dpi=$1 expected=$2 actual
  actual=$(window_layout "$window")
  if [ "$(comparable "$actual")" != "$(comparable "$expected")" ]; then
    fail "layout at $dpi DPI"
    diff <(comparable "$expected") <(comparable "$actual") >&2 || true
    echo "expected, by control:" >&2
    echo "$expected" >&2
  fi
}

x11_start "$work" 2048x1536

# Whatever the caller's environment asks for, the program runs on X and finds
# its resolution where desktops put it.
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI

# --- 120 DPI: the design table, the frame, Start and Exit.
echo 'Xft.dpi: 120' | xrdb -merge
launch 120
check_layout 120 "$design_layout"

motif=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.* = //p')
# Functions move and close (0x24), decorations border and title (0xa).
[ "$motif" = "0x3, 0x24, 0xa, 0x0, 0x0" ] || fail "_MOTIF_WM_HINTS are $motif"
size_hints=$(xprop -id "$window" WM_NORMAL_HINTS)
for bound in minimum maximum; do
  grep -q "program specified $bound size: 968 by 806" <<<"$size_hints" ||
    fail "no $bound size of 968 by 806 in: $size_hints"
done
type=$(xprop -id "$window" _NET_WM_WINDOW_TYPE | sed -n 's/.* = //p')
[ "$type" = "_NET_WM_WINDOW_TYPE_NORMAL" ] || fail "the window type is $type"
# Openbox publishes what it allows once it manages the window. It keeps
# minimising, shading, layers and desktops whatever the hints say.
actions=""
for _ in $(seq 50); do
  actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed -n 's/.* = //p')
  [ -n "$actions" ] && break
  sleep 0.1
done
for action in CLOSE MOVE; do
  grep -qw "_NET_WM_ACTION_$action" <<<"$actions" || fail "openbox does not allow $action: $actions"
done
for action in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
  ! grep -qw "_NET_WM_ACTION_$action" <<<"$actions" || fail "openbox allows $action: $actions"
done

# The focus starts on Start: Space runs, Tab moves to Exit, Space closes.
x11_activate "$window"
xdotool key --clearmodifiers space
sleep 0.5
kill -0 "$program_pid" || fail "the program ended after Start"
xdotool key --clearmodifiers Tab space
expect_exit_zero "Exit at 120 DPI"

# --- Other resolutions: the layout that the window computes for them.
for dpi in 96 144 192; do
  echo "Xft.dpi: $dpi" | xrdb -merge
  launch "$dpi"
  check_layout "$dpi" "$("$layout_report" "$dpi" 2>/dev/null)"
  kill -TERM "$program_pid"
  expect_exit_zero "SIGTERM at $dpi DPI"
done

if [ "$failures" -ne 0 ]; then
  cat "$work/program.log" >&2
  exit 1
fi
echo "layouts at 120, 96, 144 and 192 DPI, the frame's hints, Start and Exit: all checks passed"
