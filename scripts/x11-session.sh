# A virtual X server with a window manager, for the scripts that drive the
# program in a real X session (sourced, not run).
#
#   x11_start WORK [WIDTHxHEIGHT]
#     Starts Xvfb on a display number that Xvfb picks itself (a number that
#     merely looks free may belong to another server on the machine), then
#     openbox, and waits until openbox manages the screen. Xvfb runs with
#     -noreset, so resources set with xrdb (Xft.dpi) stay when the client that
#     set them disconnects. Exports DISPLAY,
#     appends both process ids to the array x11_pids, and keeps the logs in
#     WORK/xvfb.log and WORK/openbox.log. Returns 1, with the logs on standard
#     error, when either does not come up within a minute.
#   x11_activate WINDOW
#     Raises and focuses a window through the window manager, or focuses it
#     directly should the manager refuse.
#   require_tools TOOL...
#     Ends the calling test when a tool is missing: with status 77, which
#     CTest reports as skipped, and a line naming what is missing; under CI
#     (CI=true), which installs everything scripts/install-deps names, with
#     status 1 instead, so that nothing is skipped there.

x11_pids=()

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
  local work=$1 size=${2:-1280x1024} number="" ready=false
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

  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  x11_pids+=($!)
  # A window mapped while the manager is still starting can stay unmapped, and
  # activating one needs the manager's support: wait until openbox lists
  # _NET_ACTIVE_WINDOW on the root window (a loaded machine can take seconds).
  for _ in $(seq 600); do
    if xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; then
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
