#!/usr/bin/env bash
# cppcheck and clang-tidy on the program's sources, and clang-format on all
# C++ of the project. Any finding fails. Usage: static-analysis.sh BUILD_DIR
# (a configured host build, for its compile_commands.json).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/host}

product=$(ls app/*.cpp window/*.cpp pattern/*.cpp softgdi/src/*.cpp core/*.cpp render/*.cpp x11/*.cpp wayland/*.cpp console/*.cpp native/*.cpp \
  web/*.cpp)

# cppcheck runs beside clang-tidy, and clang-tidy on two files at a time:
# the three take minutes one after another.
cppcheck --enable=warning,style,performance,portability --std=c++17 --quiet --error-exitcode=1 \
  --inline-suppr -I softgdi/include -I . $product &
cppcheck_pid=$!

# Every header of ours, and nothing under build/ (the generated Wayland
# protocol headers are not ours): clang-tidy matches the filter against
# absolute paths, so it is anchored at this checkout's own folder.
root=$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$(pwd -P)")
header_filter="^$root/(app|window|pattern|softgdi|core|render|x11|wayland|console|native|web)/"

status=0
# xargs exits 123 when any clang-tidy it ran reported a finding.
tidy=$(printf '%s\n' $product |
  xargs -P 2 -n 4 clang-tidy -p "$build" --quiet --header-filter="$header_filter" 2>&1) || status=$?
grep -v "warnings generated" <<<"$tidy" || true
wait "$cppcheck_pid" || status=1
[ "$status" -eq 0 ]

all_cpp=$(git ls-files '*.cpp' '*.h' | grep -v '^res/')
clang-format --dry-run --Werror $all_cpp
echo "static analysis: clean"
