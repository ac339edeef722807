# A virtual X server with a window manager, for the scripts that drive the
# program in a real X session (sourced, not run).
#
#   x11_start WORK [WIDTHxHEIGHT [DPI]]
#     Starts Xvfb on a display number that Xvfb picks itself (a number that
#     merely looks free may belong to another server on the machine), then
#     openbox, and waits until openbox manages the screen. With DPI, Xft.dpi
#     is set before openbox starts, as a desktop sets it, so that openbox's
#     title bar has the height it has at that resolution. Xvfb runs with
#     -noreset, so resources set with xrdb (Xft.dpi) stay when the client that
#     set them disconnects. Exports DISPLAY,
#     appends both process ids to the array x11_pids, and keeps the logs in
#     WORK/xvfb.log and WORK/openbox.log. Returns 1, with the logs on standard
#     error, when either does not come up within a minute.
#   x11_activate WINDOW
#     Raises and focuses a window through the window manager, or focuses it
#     directly should the manager refuse.
#   x11_client WINDOW
#     Prints the window's client area on the screen: "left top width height".
#   x11_frame WINDOW
#     Prints the window's frame the same way: the client area grown by the
#     manager's _NET_FRAME_EXTENTS (the client area alone until it has them).
#   test_start
#     For a test script: makes a private temporary folder in $work, an empty
#     array pids for the test's own processes and a failure count in
#     $failures, and sets a trap that, on exit, ends those processes and the
#     X session's and removes the folder.
#   fail MESSAGE
#     Reports a failed check on standard error and counts it.
#   require_tools TOOL...
#     Ends the calling test when a tool is missing: with status 77, which
#     CTest reports as skipped, and a line naming what is missing; under CI
#     (CI=true), which installs everything scripts/install-deps names, with
#     status 1 instead, so that nothing is skipped there.

x11_pids=()

x11_client() {
  local info
  info=$(xwininfo -id "$1")
  echo "$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")" \
    "$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")" \
    "$(sed -n 's/.*Width: *//p' <<<"$info")" "$(sed -n 's/.*Height: *//p' <<<"$info")"
}

x11_frame() {
  local x y w h l r t b extents
  read -r x y w h <<<"$(x11_client "$1")"
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

test_start() {
  work=$(mktemp -d)
  chmod 700 "$work"
  pids=()
  failures=0
  trap test_cleanup EXIT
}

test_cleanup() {
  local pid
  for pid in "${pids[@]}" "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}" "${x11_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

require_tools() {
  local tool missing=()
  for tool; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "${CI:-}" = true ]; then
    echo "FAIL: not installed: ${missing[*]} (scripts/install-deps installs them)" >&2
    exit 1
  fi
  echo "skipped: not installed: ${missing[*]} (scripts/install-deps installs them)" >&2
  exit 77
}

x11_start() {
  local work=$1 size=${2:-1280x1024} dpi=${3:-} number="" ready=false
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  x11_pids+=($!)
  for _ in $(seq 600); do
    number=$(head -n 1 "$work/display")
    [ -n "$number" ] && break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start within a minute" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$number"
  [ -z "$dpi" ] || echo "Xft.dpi: $dpi" | xrdb -merge

  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  x11_pids+=($!)
  # A window mapped while the manager is still starting can stay unmapped, and
  # activating one needs the manager's support: wait until openbox lists
  # _NET_ACTIVE_WINDOW on the root window and has published its list of
  # managed windows, which it does once it manages (a loaded machine can take
  # seconds).
  for _ in $(seq 600); do
    if xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW &&
      xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id'; then
      ready=true
      break
    fi
    sleep 0.1
  done
  if [ "$ready" != true ]; then
    echo "openbox did not start within a minute" >&2
    cat "$work/openbox.log" >&2
    return 1
  fi
}

x11_activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}
