#!/usr/bin/env bash
# Sources bash-completion and quorvane-cli's completion, completes command
# lines in a folder of sample files and checks what is offered.
#
# Usage: completion_test.sh <completion-file>
# Exit status 77 (skipped) when bash-completion is not installed.
set -uo pipefail
completion=$(realpath "$1")

# bash-completion's main script sits beside its completions folder.
completions_dir=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null ||
  echo /usr/share/bash-completion/completions)
bash_completion=${completions_dir%/*}/bash_completion
if [ ! -f "$bash_completion" ]; then
  echo "bash-completion is not installed; skipped" >&2
  exit 77
fi
# shellcheck source=/dev/null
source "$bash_completion"
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir runs
touch state.txt path.csv plot.svg plot.png notes.md run.html

# complete LINE: the words offered for LINE, the cursor at its end, sorted and
# on one line.
complete_line() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _quorvane_cli quorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
# Each row: a command line, then what must be offered for it.
while IFS='|' read -r line expected; do
  actual=$(complete_line "$line")
  if [ "$actual" != "$expected" ]; then
    echo "'$line': offered '$actual', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
done <<'EOT'
quorvane-cli --e|--end-time --every --exact
quorvane-cli --seed 42 --w|--with-velocities
quorvane-cli --format |json jsonl report
quorvane-cli --format j|json jsonl
quorvane-cli --format=r|report
quorvane-cli --trajectory |path.csv runs
quorvane-cli --plot |plot.png plot.svg runs
quorvane-cli --plot=plot.s|plot.svg
quorvane-cli --state |notes.md path.csv plot.png plot.svg run.html runs state.txt
quorvane-cli --view |run.html runs
quorvane-cli --seed 1 --v|--version --view
quorvane-cli --seed |
quorvane-cli --constant 9.8 --plot-s|--plot-size
quorvane-cli --plot - --plot-format |png svg
quorvane-cli --plot-f|--plot-format
EOT

((failures == 0)) || exit 1
echo "all completions as expected"
