#!/usr/bin/env bash
# Packs the release exe, its readme and the licence into
# build/dist/pelcor-VERSION-win32.zip.
# Run after the win32 build; the version is the one CMake holds.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/win32/pelcor.exe
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
[ -f "$exe" ] && [ -n "$version" ] || { echo "make-dist: build the win32 preset first" >&2; exit 1; }

stage=build/dist/pelcor-$version
rm -rf "$stage" && mkdir -p "$stage"
cp "$exe" "$stage/pelcor.exe"
# Windows users read the readme in Notepad: CRLF line ends.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' docs/windows-readme.txt >"$stage/README.txt"
sed -e 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
zip=pelcor-$version-win32.zip
rm -f "build/dist/$zip"
(cd "$stage" && cmake -E tar cf "../$zip" --format=zip "--mtime=2000-01-01 00:00:00 UTC" pelcor.exe README.txt LICENSE.txt)
echo "build/dist/$zip"
