#!/usr/bin/env bash
# The man page must name the same options as the program's --help: the
# options of --help's option column against the terms of the page's option
# lists (the lines of the built page that start with an option in bold).
#
# Usage: man_page_test.sh <quorvane-cli> <built man page>
set -euo pipefail
program=$1
page=$2

help_text=$("$program" --help)

# "  -h, --help   shows ..." -> -h and --help; "  --format report|json" ->
# --format; "  --   ends the options" -> --.
help_options=$(sed -n 's/^  \(-[^ ].*\)$/\1/p' <<<"$help_text" |
  sed 's/   .*//' | tr ',' '\n' | sed 's/^ *//; s/ .*//' | LC_ALL=C sort -u)

# scdoc writes an option list's term as "\fB--constant\fR \fITEXT\fR" on a
# line of its own, followed by the indented description (".RS 4").
page_options=$(awk '/^\\fB-/ { term = $0; next } $0 == ".RS 4" && term { print term } { term = "" }' "$page" |
  grep -o '\\fB-[^\\]*\\fR' |
  sed 's/^\\fB//; s/\\fR$//; s/ .*//' | LC_ALL=C sort -u)

if [ -z "$help_options" ] || [ "$help_options" != "$page_options" ]; then
  echo "--help and the man page name different options (- --help, + man page):" >&2
  diff <(echo "$help_options") <(echo "$page_options") >&2 || true
  exit 1
fi
echo "both name: $(echo $help_options)"
