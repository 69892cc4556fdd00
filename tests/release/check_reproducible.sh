#!/usr/bin/env bash
# Builds the release exe from scratch in a folder of its own and expects
# the same bytes as the win32 preset's own build, which the test run has
# brought up to date already (e2e.build-exes): no time stamp or path may
# end up in the file, and the two are built at different times in
# different folders. So the exe is built once more, not twice.
# usage: check_reproducible.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
preset_build="$source_dir/build/win32"
rm -rf "$work"
mkdir -p "$work"
if [ ! -f "$preset_build/pelcor.exe" ]; then
  echo "no release exe at $preset_build: build the win32 preset first"
  exit 1
fi
cmake -S "$source_dir" -B "$work/fresh" --toolchain "$source_dir/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$work/fresh" --target pelcor -j 2 >/dev/null
if cmp "$preset_build/pelcor.exe" "$work/fresh/pelcor.exe"; then
  echo "reproducible: $(stat -c %s "$work/fresh/pelcor.exe") bytes, identical"
  rm -rf "$work"
else
  echo "the two builds differ; the fresh one is kept under $work"
  exit 1
fi
