#!/usr/bin/env bash
# Writes the source tarball, build/dist/pelcor-VERSION.tar.gz, of the last
# commit, for the distributions' recipes (packaging/rpm/pelcor.recipe,
# packaging/PKGBUILD): every file git tracks under pelcor-VERSION/, with the
# commit's time and no name or time in the gzip header, so that the same
# commit always gives the same bytes.
# usage: make-source.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/dist}
version=$(sed -n 's/^project(Pelcor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "make-source: no version in CMakeLists.txt" >&2; exit 1; }
mkdir -p "$out"
tarball="$out/pelcor-$version.tar.gz"
git archive --format=tar --prefix="pelcor-$version/" HEAD | gzip -9 --no-name >"$tarball.tmp"
mv "$tarball.tmp" "$tarball"
echo "$tarball"
