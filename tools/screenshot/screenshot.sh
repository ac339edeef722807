#!/usr/bin/env bash
# Takes a screenshot of Quorvane's window.
#
# By default, into docs/window.png: the window with openbox's title bar, in
# Xvfb on a desktop of 120 pixels per inch (Xft.dpi, as desktops set it), the
# resolution its layout is designed for, so the picture shows the window at
# exactly its design size; one run is started first so the output pane shows a
# report.
#
# --screen WxH, --dpi N and --panel HEIGHT take the whole screen instead, of
# that size and resolution, with a panel along the bottom that reserves HEIGHT
# pixels (the tests' quorvane_strut_panel), to show a window fitted to a small
# screen. --wayland SCALE takes weston's whole headless screen, at that output
# scale, with the window as the compositor places it (no run: weston's headless
# backend takes no input). --refit WxH then changes the screen's mode to WxH
# (xrandr; at most the --screen size, which Xvfb takes as its largest) after
# the run, and the picture shows the window laid out again for it.
# --output FILE writes elsewhere than docs/window.png.
#
# Usage: tools/screenshot/screenshot.sh [build-dir] [--screen WxH] [--dpi N]
#          [--panel HEIGHT] [--refit WxH] [--wayland SCALE] [--output FILE]
#        (build-dir defaults to build, already built)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build
screen=
dpi=120
panel=
wayland=
refit=
output=docs/window.png
while [ $# -gt 0 ]; do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --panel) panel=$2; shift 2 ;;
    --wayland) wayland=$2; shift 2 ;;
    --refit) refit=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
program=$build/app/quorvane
[ -x "$program" ] || { echo "$program is missing: build Quorvane first" >&2; exit 1; }
output=$(realpath -m "$output")

source scripts/x11-session.sh
work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}" "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}" "${x11_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$wayland" ]; then
  export XDG_RUNTIME_DIR=$work
  unset DISPLAY QT_QPA_PLATFORM
  weston --backend=headless-backend.so --use-pixman --socket=wl-shot --idle-time=0 --debug \
    --width=1280 --height=800 --scale="$wayland" >"$work/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    [ -S "$work/wl-shot" ] && break
    sleep 0.1
  done
  export WAYLAND_DISPLAY=wl-shot
  "$program" >/dev/null 2>&1 &
  pids+=($!)
  # weston fades its screen in when it starts: the picture waits for the end.
  sleep 6
  (cd "$work" && weston-screenshooter)
  mv "$work"/wayland-screenshot-*.png "$output"
  echo "weston at scale $wayland; wrote $output"
  exit 0
fi

cmake -S tools/screenshot -B "$work/grabber" -G Ninja >/dev/null
cmake --build "$work/grabber" >/dev/null
x11_start "$work" "${screen:-1280x1024}"
export QT_QPA_PLATFORM=xcb
echo "Xft.dpi: $dpi" | xrdb -merge
if [ -n "$panel" ]; then
  "$build/tests/app/quorvane_strut_panel" "$panel" &
  pids+=($!)
  for _ in $(seq 100); do
    [ "$(xprop -root _NET_WORKAREA | sed -n 's/.* = //p' | cut -d, -f4 | tr -d ' ')" = \
      "$((${screen#*x} - panel))" ] && break
    sleep 0.1
  done
fi

"$program" >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -n 1)
x11_activate "$window"
sleep 0.5
xdotool key --clearmodifiers space
sleep 1
if [ -n "$refit" ]; then
  output_name=$(xrandr | awk '/ connected/ {print $1; exit}')
  w=${refit%x*} h=${refit#*x}
  # A virtual screen takes any timings: only the size matters.
  xrandr --newmode "$refit" 60 "$w" $((w + 8)) $((w + 16)) $((w + 24)) "$h" $((h + 1)) $((h + 2)) \
    $((h + 3))
  xrandr --addmode "$output_name" "$refit"
  xrandr --output "$output_name" --mode "$refit"
  screen=$refit
  # The window settles a fifth of a second after the screen.
  sleep 2
fi

# The client area's place on the screen, and the frame around it.
info=$(xwininfo -id "$window")
X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r frame_left frame_right frame_top frame_bottom <<<"${extents:-0 0 0 0}"
# The grabber is a Qt program too: its own scaling off, so that it grabs pixels.
if [ -n "$screen" ]; then
  QT_ENABLE_HIGHDPI_SCALING=0 "$work/grabber/grab_screen" 0 0 "${screen%x*}" "${screen#*x}" "$output"
else
  QT_ENABLE_HIGHDPI_SCALING=0 "$work/grabber/grab_screen" $((X - frame_left)) $((Y - frame_top)) \
    $((WIDTH + frame_left + frame_right)) $((HEIGHT + frame_top + frame_bottom)) "$output"
fi
echo "client area ${WIDTH}x${HEIGHT}; wrote $output"
