#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metainfo in app/ with the
# freedesktop tools, and checks that the two name the same program, icon and
# release.
#
# Usage: desktop_files_test.sh <app-source-folder>
# Exit status 77 (skipped) when desktop-file-validate or appstreamcli is missing.
set -euo pipefail
app=$1
id=org.quorvane.quorvane
desktop=$app/$id.desktop
metainfo=$app/$id.metainfo.xml

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found; skipped" >&2
    exit 77
  fi
done

failures=0
fail() {
  echo "desktop files: $*" >&2
  failures=$((failures + 1))
}

# Hints are advice (Education and Science are both main categories, which the
# entry wants); errors and warnings fail.
if ! report=$(desktop-file-validate "$desktop" 2>&1) || grep -qE ': (error|warning):' <<<"$report"; then
  fail "desktop-file-validate: $report"
fi
if ! report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
  fail "appstreamcli validate: $report"
fi

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = quorvane ] || fail "Exec is $(entry Exec)"
[ "$(entry Icon)" = "$id" ] || fail "Icon is $(entry Icon)"
[ "$(entry Name)" = Quorvane ] || fail "Name is $(entry Name)"
for category in Education Science Physics; do
  grep -qE "^Categories=(.*;)?$category;" "$desktop" || fail "Categories lack $category"
done
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
grep -q '<release version="1.0.0.0"' "$metainfo" || fail "release 1.0.0.0"
grep -q '<caption>[^<]' "$metainfo" || fail "screenshot caption"

[ "$failures" -eq 0 ]
