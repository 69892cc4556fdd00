#!/usr/bin/env bash
# Brings the programs the end-to-end tests run up to date first, so that
# they can never test a stale one: the win64 and the release exe, and
# pelcor-render in the host tree. Incremental, so quick when nothing changed.
# usage: build-exes.sh SOURCE_DIR
set -euo pipefail
cd "$1"
for preset in win64 win32; do
  [ -f "build/$preset/Makefile" ] || cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j 2 >/dev/null
done
cmake --build build/host --target pelcor-render -j 2 >/dev/null
echo "up to date: build/win64/pelcor.exe, build/win32/pelcor.exe, build/host/pelcor-render"
