#!/usr/bin/env bash
# `make run`: the win64 pelcor.exe under wine64.
#  - With $DISPLAY: on that display, in the foreground, until you press Esc.
#  - Without: on two virtual monitors (1920x1080 and 1080x1920 beside it);
#    each monitor is saved as build/screenshots/monitor-N-WxH.png, then the
#    program is ended with Esc.
set -euo pipefail
cd "$(dirname "$0")/.."

exe=build/win64/pelcor.exe
if [ ! -f "$exe" ]; then
  echo "run-under-wine: $exe is missing; build it with 'make build-win64'" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX="$PWD/build/run/wine-prefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p build/run
  exec /usr/lib/wine/wine64 "$exe"
fi

exec /usr/bin/python3 -B tests/e2e/pelcor_e2e.py capture \
  --exe "$exe" --work build/run --out build/screenshots
