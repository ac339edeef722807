#!/bin/sh
# Checks the page's scripts with ESLint (Debian's eslint) under the rules of
# view/eslintrc.json. Skipped (status 77) where eslint is missing, except in
# CI (CI=true), where that is a failure.
# Usage: eslint_test.sh <view folder>
if ! command -v eslint >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    echo "eslint is missing (Debian: eslint); CI runs this check" >&2
    exit 1
  fi
  echo "skipped: eslint is missing (Debian: eslint; scripts/install-deps installs it)"
  exit 77
fi
# Debian's eslint finds its modules in /usr/share/nodejs, which a Node.js
# from elsewhere does not search by itself; it takes files only below the
# folder it runs in.
cd "$1" || exit 1
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} \
  exec eslint --no-eslintrc --config eslintrc.json --max-warnings 0 ./*.js
