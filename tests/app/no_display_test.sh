#!/usr/bin/env bash
# Started where no display can be opened, the program says so in one line on
# standard error, naming what is missing and quorvane-cli, and ends with
# status 1 (not with Qt's abort): without DISPLAY and WAYLAND_DISPLAY, with a
# DISPLAY where no X server runs, and with a WAYLAND_DISPLAY where no
# compositor listens, alone or beside such a DISPLAY.
# Usage: no_display_test.sh <quorvane-program>
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A display number without a server: no socket of that number exists.
number=64999
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number - 1)); done

failures=0
# check NAME MISSING ENV...: runs the program under the given environment.
check() {
  local name=$1 missing=$2 status=0
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 30 "$program" \
    >"$work/out" 2>"$work/err" || status=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q -- "$missing" "$work/err" ||
    ! grep -q 'quorvane-cli' "$work/err" || [ -s "$work/out" ]; then
    echo "FAIL: $name: status $status, standard error:" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  fi
}

check "no display variables" "neither DISPLAY nor WAYLAND_DISPLAY is set"
check "no X server" "\":$number\" is not running or refused" DISPLAY=":$number"
check "no X server, platform xcb" "\":$number\"" DISPLAY=":$number" QT_QPA_PLATFORM=xcb
check "no compositor" "no Wayland compositor runs at \"wl-none\"" \
  WAYLAND_DISPLAY=wl-none XDG_RUNTIME_DIR="$work"
check "no compositor, no X server" "\"wl-none\" and the X display \":$number\" is not running" \
  WAYLAND_DISPLAY=wl-none XDG_RUNTIME_DIR="$work" DISPLAY=":$number"
check "no compositor, platform wayland" "no Wayland compositor" \
  WAYLAND_DISPLAY=wl-none XDG_RUNTIME_DIR="$work" DISPLAY=":$number" QT_QPA_PLATFORM=wayland

[ "$failures" -eq 0 ] || exit 1
echo "no display: one line and status 1 in every case"
