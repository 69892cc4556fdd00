#!/usr/bin/env bash
# Brings the web page and pelcor-render up to date before the browser tests
# run. Incremental, so quick when nothing changed.
# usage: build-page.sh SOURCE_DIR
set -euo pipefail
cd "$1"
[ -f build/web/Makefile ] || cmake --preset web >/dev/null
cmake --build --preset web -j 2 >/dev/null
cmake --build build/host --target pelcor-render -j 2 >/dev/null
echo "up to date: build/web/pelcor.html ($(stat -c %s build/web/pelcor.html) bytes), build/host/pelcor-render"
