#!/usr/bin/env bash
# The program under a Wayland compositor: weston's headless backend, at
# output scales 1 and 2. Read from the program's own protocol log
# (WAYLAND_DEBUG), the window:
# - asks for the fixed size that its layout rule gives for the compositor's
#   scale (quorvane_layout_report 96 SCALE: 96 pixels per inch at scale 1, the
#   layout of 192 in device pixels at scale 2), and draws at that scale;
# - closes with status 0 on SIGTERM.
# On outputs of 1024x600 and 1280x720 at scale 1 and of 1024x600 at scale 2
# (weston's sizes are logical pixels: 2048x1200 device pixels), under weston's
# desktop shell with its panel along the top, the whole window, frame included,
# lies on the output and clear of the panel, as weston's scene graph
# (weston-debug) shows.
# Then, with WAYLAND_DISPLAY naming no compositor beside a working X display
# (Xvfb with openbox), the program shows its window on X, says nothing on
# standard error, and closes with status 0 on SIGTERM.
# Usage: wayland_session_test.sh path/to/quorvane path/to/quorvane_layout_report
# Exits 77 (skipped) when a tool is missing, except under CI (CI=true).
set -euo pipefail
program=$1
layout_report=$2
source "$(dirname "$0")/../../scripts/x11-session.sh"
require_tools weston weston-debug Xvfb openbox xdotool xprop
if [ -z "$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland-generic.so' 2>/dev/null)" ]; then
  [ "${CI:-}" = true ] && { echo "FAIL: qt6-wayland is not installed" >&2; exit 1; }
  echo "skipped: qt6-wayland is not installed (scripts/install-deps installs it)" >&2
  exit 77
fi

test_start

unset DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
export XDG_RUNTIME_DIR=$work

# Waits for the program to end after SIGTERM and checks its status.
terminate() {
  local name=$1 pid=$2 status=0
  kill -TERM "$pid"
  timeout 20 tail --pid="$pid" -f /dev/null || fail "$name: the program did not end on SIGTERM"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status after SIGTERM"
}

# start_weston NAME SOCKET SIZE SCALE: weston's headless backend with its
# desktop shell, answering on SOCKET; fails NAME when it does not come up.
start_weston() {
  local name=$1 socket=$2 size=$3 scale=$4
  weston --backend=headless-backend.so --use-pixman --socket="$socket" --idle-time=0 --debug \
    --width="${size%x*}" --height="${size#*x}" --scale="$scale" >"$work/weston-$socket.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    [ -S "$work/$socket" ] && return 0
    sleep 0.1
  done
  fail "$name: weston did not start"
  cat "$work/weston-$socket.log" >&2
  return 1
}

# The rectangle of a view in weston's scene graph, "x1 y1 x2 y2", for the
# first view whose description matches PATTERN.
view_rect() {
  WAYLAND_DISPLAY=$1 timeout 5 weston-debug scene-graph 2>/dev/null |
    awk -v pattern="$2" '$0 ~ pattern { found = 1 }
      found && /position:/ { gsub(/[(),>-]/, " "); print $2, $3, $4, $5; exit }'
}

for scale in 1 2; do
  name="weston at scale $scale"
  socket=wl-quorvane-$scale
  start_weston "$name" "$socket" 1600x1000 "$scale" || continue

  expected=$("$layout_report" 96 "$scale" 2>/dev/null | sed -n 's/^client \([0-9]*\)x\([0-9]*\)/\1, \2/p')
  log=$work/program-$scale.log
  WAYLAND_DISPLAY=$socket WAYLAND_DEBUG=1 "$program" >"$log" 2>&1 &
  app=$!
  pids+=("$app")
  # Mapped: the toplevel has its size and a buffer was attached and committed.
  for _ in $(seq 300); do
    grep -q 'xdg_toplevel@[0-9]*\.set_min_size' "$log" && grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$log" &&
      break
    sleep 0.1
  done
  for bound in min max; do
    grep -q "xdg_toplevel@[0-9]*\.set_${bound}_size($expected)" "$log" ||
      fail "$name: no $bound size of $expected: $(grep -o "set_${bound}_size([0-9, ]*)" "$log" | tail -n 1)"
  done
  grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$log" || fail "$name: no buffer was attached"
  if [ "$scale" -ne 1 ]; then
    grep -q "wl_surface@[0-9]*\.set_buffer_scale($scale)" "$log" || fail "$name: not drawn at scale $scale"
  fi
  terminate "$name" "$app"
done

for output in 1024x600:1 1280x720:1 1024x600:2; do
  size=${output%:*} scale=${output#*:}
  name="weston at $size, scale $scale"
  socket=wl-quorvane-$size-$scale
  start_weston "$name" "$socket" "$size" "$scale" || continue
  # The shell's panel first: a window mapped before it is placed as if the
  # output had none.
  for _ in $(seq 100); do
    [ -n "$(view_rect "$socket" "panel for output")" ] && break
    sleep 0.2
  done
  WAYLAND_DISPLAY=$socket "$program" >"$work/program-$size.log" 2>&1 &
  app=$!
  pids+=("$app")
  # The window's view once it has its final size: the same rectangle three
  # times in a row, half a second apart (on a loaded machine the first
  # layout can stand for a while before the refit).
  window="" previous="" same=0
  for _ in $(seq 90); do
    window=$(view_rect "$socket" "top-level window 'Quorvane'")
    if [ -n "$window" ] && [ "$window" = "$previous" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && break
    else
      same=0
    fi
    previous=$window
    sleep 0.5
  done
  panel=$(view_rect "$socket" "panel for output")
  read -r x1 y1 x2 y2 <<<"${window:-0 0 0 0}"
  read -r _ _ _ panel_bottom <<<"${panel:-0 0 0 0}"
  if [ -z "$window" ] || [ -z "$panel" ]; then
    fail "$name: no window or no panel in weston's scene graph (window: $window; panel: $panel)"
  elif [ "$x1" -lt 0 ] || [ "$y1" -lt "$panel_bottom" ] || [ "$x2" -gt "${size%x*}" ] ||
    [ "$y2" -gt "${size#*x}" ]; then
    fail "$name: the window at ($x1, $y1) -> ($x2, $y2) is not on the output below the panel (to $panel_bottom)"
  else
    echo "$name: the window at ($x1, $y1) -> ($x2, $y2), the panel to $panel_bottom"
  fi
  terminate "$name" "$app"
done

# A WAYLAND_DISPLAY without a compositor beside a working X display.
x11_start "$work" 1280x1024
WAYLAND_DISPLAY=wl-none "$program" >"$work/fallback.out" 2>"$work/fallback.err" &
app=$!
pids+=("$app")
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n 1) || true
[ -n "$window" ] || fail "no window on X beside a dead WAYLAND_DISPLAY"
terminate "X beside a dead WAYLAND_DISPLAY" "$app"
# Qt's own notes on a missing runtime folder or the like are not the program's.
if grep -v -e '^QStandardPaths' "$work/fallback.err" | grep -q .; then
  fail "beside a dead WAYLAND_DISPLAY the program said: $(cat "$work/fallback.err")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "Wayland: the layout at scales 1 and 2, SIGTERM, and X beside a dead WAYLAND_DISPLAY"
