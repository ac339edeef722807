#!/usr/bin/env bash
# Launches the program in a real X server (Xvfb with openbox), finds the window
# titled "Quorvane", presses Start, then Exit, and expects exit status 0.
# Usage: window_e2e.sh path/to/quorvane
# Exits 77 (skipped) only when no Xvfb is installed.
set -euo pipefail
program=$1

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: skipped" >&2
  exit 77
fi
for tool in xdotool openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the given descriptor.
mkfifo "$work/display"
exec {display_fd}<>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$display_fd" display_number || {
  echo "Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}
export DISPLAY=":$display_number"
export QT_QPA_PLATFORM=xcb

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# A window mapped while the window manager is still starting can stay unmapped,
# and activating it needs the manager's support: wait until openbox lists
# _NET_ACTIVE_WINDOW on the root window (a loaded machine can take seconds).
wm_ready=false
for _ in $(seq 600); do
  if xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_ACTIVE_WINDOW'; then
    wm_ready=true
    break
  fi
  sleep 0.1
done
if [ "$wm_ready" != true ]; then
  echo "openbox did not start within 60 s" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

"$program" >"$work/program.log" 2>&1 &
program_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -n 1) || true
if [ -z "$window" ]; then
  echo "no window titled Quorvane" >&2
  cat "$work/program.log" "$work/openbox.log" >&2
  exit 1
fi
xdotool windowactivate --sync "$window"
sleep 0.5

# The focus starts on Start: Space runs, Tab moves to Exit, Space closes.
xdotool key --clearmodifiers space
sleep 0.5
kill -0 "$program_pid" || { echo "the program ended after Start" >&2; cat "$work/program.log" >&2; exit 1; }
xdotool key --clearmodifiers Tab space

status=0
timeout 30 tail --pid="$program_pid" -f /dev/null || { echo "the program did not end" >&2; exit 1; }
wait "$program_pid" || status=$?
cat "$work/program.log" >&2
if [ "$status" -ne 0 ]; then
  echo "exit status $status" >&2
  exit 1
fi
echo "window found, Start pressed, closed with status 0"
