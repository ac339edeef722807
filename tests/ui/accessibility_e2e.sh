#!/usr/bin/env bash
# The window as a screen reader sees it, end to end: the program in Xvfb with
# openbox, on a private D-Bus session with the AT-SPI accessibility bus, read
# through pyatspi by accessibility_atspi.py.
# Usage: accessibility_e2e.sh path/to/quorvane
# Exits 77 (skipped) when a tool or pyatspi is missing, except under CI
# (CI=true), where that fails.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/x11-session.sh"
require_tools Xvfb openbox xdotool xrdb dbus-run-session /usr/bin/python3
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  [ "${CI:-}" = true ] && { echo "FAIL: python3-pyatspi is not installed" >&2; exit 1; }
  echo "skipped: python3-pyatspi is not installed (scripts/install-deps installs it)" >&2
  exit 77
fi

# Inside the session bus: the X session, the program, then the checks.
if [ -z "${QUORVANE_IN_BUS:-}" ]; then
  export QUORVANE_IN_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
app=
cleanup() {
  for pid in $app "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in $app "${x11_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

x11_start "$work" 1280x1024
echo 'Xft.dpi: 120' | xrdb -merge
export QT_QPA_PLATFORM=xcb
# Qt's bridge talks to AT-SPI when the desktop says a screen reader runs; here
# it is told so directly.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$program" >"$work/program.log" 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n 1) || true
[ -n "$window" ] || { echo "FAIL: no window" >&2; cat "$work/program.log" >&2; exit 1; }
x11_activate "$window"
status=0
timeout 90 /usr/bin/python3 "$here/accessibility_atspi.py" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2) ||
  status=$?
[ "$status" -eq 0 ] || cat "$work/program.log" >&2
exit "$status"
