#!/usr/bin/env bash
# Writes the Debian package of the native program from a built host tree and
# has lintian check it; fails when lintian reports an error.
# usage: make-deb.sh BUILD_DIR OUT_DIR
# CPack works in BUILD_DIR/cpack; OUT_DIR receives pelcor_VERSION_amd64.deb.
set -euo pipefail
build=$(realpath "$1")
out=$2
[ -x "$build/pelcor" ] || { echo "make-deb: $build/pelcor is not built" >&2; exit 1; }
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >"$build/cpack.log" 2>&1 ||
  { cat "$build/cpack.log" >&2; exit 1; }
shopt -s nullglob
packages=("$build"/cpack/pelcor_*.deb)
[ "${#packages[@]}" -eq 1 ] || { echo "make-deb: CPack wrote ${#packages[@]} packages" >&2; exit 1; }
mkdir -p "$out"
deb="$out/$(basename "${packages[0]}")"
cp "${packages[0]}" "$deb"
# lintian says it would rather not run as root; that line is not a finding.
lintian --fail-on error --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "$deb"
