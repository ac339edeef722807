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

source "$(dirname "$0")/../../scripts/x11-session.sh"
work=$(mktemp -d)
cleanup() {
  for pid in "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

x11_start "$work"
export QT_QPA_PLATFORM=xcb

"$program" >"$work/program.log" 2>&1 &
program_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -n 1) || true
if [ -z "$window" ]; then
  echo "no window titled Quorvane" >&2
  cat "$work/program.log" "$work/openbox.log" >&2
  exit 1
fi
x11_activate "$window"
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
