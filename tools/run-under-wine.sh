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

# The end-to-end tests' prefix, when they have made one: copied instead of
# booting a new prefix, which takes minutes once Wine has its 32-bit side.
seed=build/host/e2e/prefix

if [ -n "${DISPLAY:-}" ]; then
  if [ ! -d build/run/wine-prefix ] && [ -f "$seed/.pelcor-ready" ]; then
    mkdir -p build/run && cp -a "$seed" build/run/wine-prefix
  fi
  export WINEPREFIX="$PWD/build/run/wine-prefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p build/run
  exec /usr/lib/wine/wine64 "$exe"
fi

exec /usr/bin/python3 -B tests/e2e/pelcor_e2e.py capture \
  --exe "$exe" --work build/run --out build/screenshots --seed-prefix "$seed"
