#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pelcor needs, and
# only those that are missing. When all are present it never touches apt.
set -euo pipefail

# The one list of what the build, the tests and `make run` need.
PACKAGES=(
  # cross compilers for the Windows exe (32- and 64-bit)
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  # native build, unit tests and the render tool
  cmake g++ make libgtest-dev libgmock-dev zlib1g-dev
  # the native program on X11 and on Wayland
  libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxxf86vm-dev
  # ... and on the bare console: DRM/KMS, input, hotplug, seat access
  libdrm-dev libinput-dev libudev-dev libseat-dev
  pkg-config libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
  # its Debian package (`make deb`) and the package's checks
  dpkg-dev lintian desktop-file-utils man-db
  # ... and its AppStream metainfo, validated and composed as software centres do
  appstream appstream-compose
  # ... and the package built twice, at another time, to the same bytes
  faketime
  # ... and the recipes for other distributions, built from the source tarball
  rpm rpmlint makepkg libarchive-tools zstd fakeroot shellcheck
  # hardening-check, on the packaged program
  devscripts
  # end-to-end tests: the exe under Wine on virtual X displays
  wine wine64 xvfb xserver-xephyr xdotool imagemagick x11-utils procps python3
  # the native program following display changes: xrandr, and the X
  # server's count of its resources after a storm of changes
  x11-xserver-utils xrestop
  # the native program saying what alters the monitor's picture: Xorg with
  # the dummy driver (a gamma ramp that reads back, a preferred mode), and
  # the night-light tools that load a ramp
  xserver-xorg-core xserver-xorg-video-dummy gammastep redshift
  # the native program under window managers
  openbox icewm
  # the Wayland front end's end-to-end tests: headless compositors,
  # captures, keys, globals
  sway weston grim wtype wayland-utils
  # ... and the X11 program under Xwayland, a client of one
  xwayland
  # the console front end's tests: Debian's own kernel under qemu, with a
  # guest of busybox, udevd and the program
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev seatd ovmf
  # the web page (`make web`) and its tests in real browsers
  emscripten chromium firefox-esr python3-websocket
  # ... and in the Safari engine, WebKitGTK driven from Python
  gir1.2-webkit2-4.1 python3-gi python3-gi-cairo
  # checks on the sources (the formatting check lists the files git tracks)
  clang-format clang-tidy cppcheck git
)

missing_packages() {
  # One dpkg-query for the whole list; a package counts as present only when
  # it is fully installed ("ii"). Unknown names come back on stderr.
  local installed
  installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null \
    | awk '$1 == "ii" { print $2 }') || true
  local p
  for p in "${PACKAGES[@]}"; do
    if ! grep -qxF -- "$p" <<<"$installed"; then
      printf '%s\n' "$p"
    fi
  done
}

mapfile -t missing < <(missing_packages)
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "ensure-packages: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=tools/apt-lock.sh
. "$(dirname "$0")/apt-lock.sh"
# Whether apt succeeded is judged below by asking dpkg again, so that the
# message names exactly the packages that are still not there; an apt kept
# busy by another has been said already.
status=0
apt_run ensure-packages $SUDO apt-get update -q &&
  apt_run ensure-packages $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" || status=$?
[ "$status" -ne 2 ] || exit 1

mapfile -t still_missing < <(missing_packages)
if [ "${#still_missing[@]}" -ne 0 ]; then
  echo "ensure-packages: could not install: ${still_missing[*]}" >&2
  exit 1
fi
echo "ensure-packages: all packages present"
