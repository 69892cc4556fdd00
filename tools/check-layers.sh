#!/usr/bin/env bash
# The code's one direction: app/ -> window/ -> pattern/ -> <windows.h>. The
# Linux test platform (hostwin32/) knows no file of the program, and the
# benchmarks do not reach into the tests. Prints each breach; fails on any.
set -uo pipefail
cd "$(dirname "$0")/.."

breaches=0
breach() {
  echo "layers: $1"
  breaches=$((breaches + 1))
}

# forbid FOLDER PATTERN WHY: no file under FOLDER has a line matching PATTERN.
forbid() {
  local hits
  hits=$(git ls-files "$1" | xargs -r grep -nE "$2" 2>/dev/null)
  if [ -n "$hits" ]; then
    while IFS= read -r hit; do breach "$hit ($3)"; done <<<"$hits"
  fi
}

forbid pattern/ '#include "(window|app)/' "the pattern knows nothing of windows or start-up"
forbid window/ '#include "app/' "windows know nothing of start-up"
forbid hostwin32/ '(#include "(app|window|pattern|res)/|pelcor\.rc|resource\.h|logo_)' \
  "the host layer names no file of the program"
for folder in app/ window/ pattern/ hostwin32/; do
  forbid "$folder" '#include "x11/' "the X11 program sits beside the product, which knows nothing of it"
done
forbid bench/ '(tests/|"tests")' "benchmarks share tools/, not the tests"

if [ "$breaches" -eq 0 ]; then
  echo "layers: app -> window -> pattern -> <windows.h>, in one direction"
fi
[ "$breaches" -eq 0 ]
