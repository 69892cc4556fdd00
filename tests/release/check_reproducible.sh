#!/usr/bin/env bash
# Builds the release exe twice from scratch, in two different folders, and
# expects the same bytes: no time stamp or path may end up in the file.
# usage: check_reproducible.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
for copy in first second-build; do
  cmake -S "$source_dir" -B "$work/$copy" --toolchain "$source_dir/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build "$work/$copy" -j 2 >/dev/null
done
if cmp "$work/first/pelcor.exe" "$work/second-build/pelcor.exe"; then
  echo "reproducible: $(stat -c %s "$work/first/pelcor.exe") bytes, identical"
  rm -rf "$work"
else
  echo "the two builds differ; both are kept under $work"
  exit 1
fi
