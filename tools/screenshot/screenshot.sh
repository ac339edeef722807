#!/usr/bin/env bash
# Takes a screenshot of Quorvane's window, with openbox's title bar, into
# docs/window.png. The window runs in Xvfb on a desktop of 120 pixels per inch
# (Xft.dpi, as desktops set it), the resolution its layout is designed for, so
# the picture shows the window at exactly its design size; one run is started
# first so the output pane shows a report.
# Usage: tools/screenshot/screenshot.sh [build-dir]   (default: build, already built)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
program=$build/app/quorvane
output=docs/window.png
[ -x "$program" ] || { echo "$program is missing: build Quorvane first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S tools/screenshot -B "$work/grabber" -G Ninja >/dev/null
cmake --build "$work/grabber" >/dev/null

mkfifo "$work/display"
exec {display_fd}<>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$display_fd" display_number
export DISPLAY=":$display_number"
export QT_QPA_PLATFORM=xcb

echo 'Xft.dpi: 120' | xrdb -merge
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

"$program" >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -n 1)
xdotool windowactivate --sync "$window"
sleep 0.5
xdotool key --clearmodifiers space
sleep 1

# The client area's place on the screen, and the frame around it.
info=$(xwininfo -id "$window")
X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r frame_left frame_right frame_top frame_bottom <<<"${extents:-0 0 0 0}"
# The grabber is a Qt program too: its own scaling off, so that it grabs pixels.
QT_ENABLE_HIGHDPI_SCALING=0 "$work/grabber/grab_screen" $((X - frame_left)) $((Y - frame_top)) \
  $((WIDTH + frame_left + frame_right)) $((HEIGHT + frame_top + frame_bottom)) "$output"
echo "client area ${WIDTH}x${HEIGHT}; wrote $output"
