#!/usr/bin/env bash
# Writes the Debian package of the native program from a built host tree and
# has lintian check it; fails when lintian reports an error.
# usage: make-deb.sh BUILD_DIR OUT_DIR
# CPack works in BUILD_DIR/cpack; OUT_DIR receives pelcor_VERSION_amd64.deb.
set -euo pipefail
# The same bytes from the same sources, wherever and whenever it is built:
# every time stamp is the last commit's, and the archive's modes do not
# depend on the caller's umask.
umask 022
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH
build=$(realpath "$1")
out=$2
[ -x "$build/bin/pelcor" ] || { echo "make-deb: $build/bin/pelcor is not built" >&2; exit 1; }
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
