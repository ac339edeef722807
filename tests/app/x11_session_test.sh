#!/usr/bin/env bash
# The desktop program in a real X server: Xvfb with openbox as the window
# manager. Checks the window's caption, icon and centred frame, that command
# line arguments change nothing, that two launches give two windows, and that
# every way of closing (Exit, Alt+F4, the title bar's close button, the window
# menu's Close, SIGTERM, SIGHUP and SIGINT, with and without a notice open)
# ends the process with status 0, and that notices take their caption from the
# executable's name, an empty one included.
#
# Usage: x11_session_test.sh <quorvane-program>
# Exit status 77 (skipped) when Xvfb, openbox or the X utilities are missing,
# except under CI (CI=true), where that fails.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../scripts/x11-session.sh"

require_tools Xvfb openbox xdotool xprop xwininfo timeout

test_start

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

screen_width=1280
screen_height=1024
x11_start "$work" "${screen_width}x${screen_height}"

# The program runs on X whatever platform the caller's environment asks for.
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR

app_pid=
window=
# Starts the program with the given arguments; sets app_pid and window.
launch() { launch_as "$program" "$@"; }
launch_as() {
  "$@" >>"$work/program.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" | head -n1) ||
    true
  [ -n "$window" ] || { fail "no window for: $*"; return 1; }
}

# Waits for the program to end and checks its status.
expect_exit_zero() {
  local how=$1 status=0 waited=0
  while kill -0 "$app_pid" 2>/dev/null; do
    [ "$waited" -lt 100 ] || { fail "$how: still running after 10 s"; kill "$app_pid"; return; }
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "$how: exit status $status"
}

is_centred() {
  local left top width height want_left want_top
  read -r left top width height <<<"$(x11_frame "$1")"
  want_left=$((screen_width / 2 - width / 2))
  want_top=$((screen_height / 2 - height / 2))
  [ "$want_left" -ge 0 ] || want_left=0
  [ "$want_top" -ge 0 ] || want_top=0
  [ "$left" -eq "$want_left" ] && [ "$top" -eq "$want_top" ]
}

caption() { xprop -id "$1" _NET_WM_NAME | sed -n 's/.* = //p'; }
wm_class() { xprop -id "$1" WM_CLASS | sed -n 's/.* = //p'; }
client_size() { xwininfo -id "$1" | sed -n 's/.*\(Width\|Height\): *//p' | tr '\n' ' '; }


# --- A plain launch: caption, icon, centred frame.
launch || exit 1
first=$window
first_pid=$app_pid
[ "$(caption "$first")" = '"Quorvane"' ] || fail "caption is $(caption "$first")"
icons=$(xprop -id "$first" _NET_WM_ICON | grep -c 'Icon (' || true)
[ "$icons" -ge 1 ] || fail "the window carries no icon"
wait_for 5 is_centred "$first" || fail "frame $(x11_frame "$first") not centred on ${screen_width}x$screen_height"
first_class=$(wm_class "$first")
first_size=$(client_size "$first")

# --- A second launch with arguments that Qt would otherwise act on: another
# window, the same caption, class, size and place.
launch -platform offscreen -title Junk -name junk -geometry 200x100+0+0 -reverse -style fusion \
  --help -- extra.txt || exit 1
second=$window
second_pid=$app_pid
[ "$second" != "$first" ] || fail "the second launch gave no window of its own"
[ "$(caption "$second")" = '"Quorvane"' ] || fail "with arguments, caption is $(caption "$second")"
[ "$(wm_class "$second")" = "$first_class" ] || fail "with arguments, class is $(wm_class "$second")"
[ "$(client_size "$second")" = "$first_size" ] || fail "with arguments, size is $(client_size "$second")"
wait_for 5 is_centred "$second" || fail "with arguments, frame $(x11_frame "$second") not centred"

# --- Alt+F4 closes the second window only.
x11_activate "$second"
xdotool key alt+F4
expect_exit_zero "Alt+F4"
kill -0 "$first_pid" 2>/dev/null || fail "closing the second window ended the first"

# --- Exit: the focus starts on Start, Tab moves it to Exit, Space clicks it.
app_pid=$first_pid
x11_activate "$first"
xdotool key Tab
xdotool key space
expect_exit_zero "Exit"

# --- The title bar's close button, the rightmost button of openbox's title bar.
launch || exit 1
wait_for 5 is_centred "$window" || true
read -r left top width height <<<"$(x11_frame "$window")"
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
IFS=, read -r _ border_right title_height _ <<<"$extents"
xdotool mousemove $((left + width - border_right - title_height / 2)) $((top + title_height / 2)) \
  click 1
expect_exit_zero "the close button"

# --- The window menu (Alt+Space in openbox), then its Close entry.
launch || exit 1
x11_activate "$window"
xdotool key alt+space
sleep 0.5
xdotool key c
expect_exit_zero "the window menu's Close"

# Opens the notice of a refused constant in the window $1 of the program
# app_pid: from Start, Shift+Tab twice reaches the constant field; a text that
# is not a number, then Start, gives the notice. Sets notice to its window, or
# returns 1 when none appears within ten seconds.
open_notice() {
  x11_activate "$1"
  xdotool key shift+Tab shift+Tab ctrl+a
  xdotool type x
  xdotool key Tab Tab space
  for _ in $(seq 100); do
    notice=$(xdotool search --onlyvisible --pid "$app_pid" | grep -vx "$1" | head -n1) || true
    [ -n "$notice" ] && return 0
    sleep 0.1
  done
  return 1
}

# --- A copy named ABC.EXE: its notices are captioned "Abc", its window keeps
# "Quorvane".
cp "$program" "$work/ABC.EXE"
launch_as "$work/ABC.EXE" || exit 1
[ "$(caption "$window")" = '"Quorvane"' ] || fail "ABC.EXE's window is captioned $(caption "$window")"
if open_notice "$window"; then
  [ "$(caption "$notice")" = '"Abc"' ] || fail "ABC.EXE's notice is captioned $(caption "$notice")"
  x11_activate "$notice"
  xdotool key Return
  wait_for 5 sh -c "! xwininfo -id $notice 2>/dev/null | grep -q IsViewable" ||
    fail "the notice did not close"
else
  fail "ABC.EXE shows no notice"
fi
x11_activate "$window"
xdotool key alt+F4
expect_exit_zero "ABC.EXE's Alt+F4"

# --- A copy named .hidden: the part before the first "." is empty, and so is
# the notices' caption, in both names that window managers read.
cp "$program" "$work/.hidden"
launch_as "$work/.hidden" || exit 1
if open_notice "$window"; then
  for name in _NET_WM_NAME WM_NAME; do
    value=$(xprop -id "$notice" "$name")
    [ "${value#*) = }" = "" ] || fail ".hidden's notice has $value"
  done
else
  fail ".hidden shows no notice"
fi
kill -TERM "$app_pid"
expect_exit_zero ".hidden's SIGTERM"

# --- SIGTERM, SIGHUP and SIGINT close the window as Exit does, an open notice
# with it, and the program ends with status 0.
for signal in TERM HUP INT; do
  launch || exit 1
  kill -"$signal" "$app_pid"
  expect_exit_zero "SIG$signal"
  launch || exit 1
  open_notice "$window" || fail "no notice before SIG$signal"
  kill -"$signal" "$app_pid"
  expect_exit_zero "SIG$signal with a notice open"
done

if [ "$failures" -ne 0 ]; then
  echo "--- program output" >&2
  cat "$work/program.log" >&2
  exit 1
fi
echo "x11 session: all checks passed"
