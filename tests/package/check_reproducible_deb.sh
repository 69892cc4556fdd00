#!/usr/bin/env bash
# Builds the Debian package twice, from two clones of the sources in
# different folders, under different umasks and with the second build's
# clock three days ahead, and expects the same bytes: no path, time stamp
# or mode of the builder may reach it. SOURCE_DATE_EPOCH is the last
# commit's, as tools/make-deb.sh takes it.
# usage: check_reproducible_deb.sh SOURCE_DIR WORK_DIR [JOBS]
#        check_reproducible_deb.sh --one SOURCE_DIR CLONE OUT JOBS   (one build)
set -euo pipefail

if [ "${1:-}" = "--one" ]; then
  # Clone, configure, build the program and the package's files, and write
  # the package into OUT, under the caller's umask and clock.
  source_dir=$2 clone=$3 out=$4 jobs=$5
  mkdir -p "$(dirname "$clone")"
  git clone --quiet "$source_dir" "$clone"
  cmake -S "$clone" -B "$clone/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$clone.configure.log"
  cmake --build "$clone/build" --target pelcor package_files -j "$jobs" >"$clone.build.log"
  "$clone/tools/make-deb.sh" "$clone/build" "$out" >"$clone.deb.log"
  exit 0
fi

source_dir=$(realpath "$1")
work=$2
jobs=${3:-2}
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
(umask 022 && "$0" --one "$source_dir" "$work/first-clone" "$work/first" "$jobs")
(umask 077 && faketime -f +3d "$0" --one "$source_dir" "$work/second/elsewhere/clone" "$work/second" "$jobs")
first=("$work"/first/pelcor_*.deb)
second=("$work"/second/pelcor_*.deb)
if cmp "${first[0]}" "${second[0]}"; then
  echo "reproducible: $(basename "${first[0]}"), $(stat -c %s "${first[0]}") bytes," \
    "sha256 $(sha256sum "${first[0]}" | cut -d' ' -f1)"
  rm -rf "$work"
else
  echo "the two packages differ; both are kept under $work"
  exit 1
fi
