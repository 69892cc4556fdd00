#!/usr/bin/env bash
# Makes this amd64 machine able to run the 32-bit release exe under Wine,
# for the end-to-end tests: Wine's 32-bit loader (wine32:i386) and, since
# the kernel here may not execute 32-bit ELF itself, qemu-i386 user
# emulation registered with binfmt_misc. Each step is skipped when it is
# already done. Only `make test` needs this; `make run` stays 64-bit.
# On failure it prints one line saying what is missing and exits 1.
set -uo pipefail

BINFMT=/proc/sys/fs/binfmt_misc
QEMU=/usr/bin/qemu-i386-static
# 32-bit little-endian ELF executables (e_type 2, e_machine 3: i386). The
# F flag opens the interpreter now, so it works in every mount namespace.
QEMU_I386_RULE=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

fail() {
  echo "ensure-wine32: $*" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" = "ii " ]
}

if ! installed wine32:i386 || ! installed qemu-user-static; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || fail "cannot add the i386 architecture to dpkg"
  fi
  echo "ensure-wine32: installing wine32:i386 and qemu-user-static"
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck source=tools/apt-lock.sh
  . "$(dirname "$0")/apt-lock.sh"
  status=0
  apt_run ensure-wine32 $SUDO apt-get update -q >/dev/null &&
    apt_run ensure-wine32 $SUDO apt-get install -y -q --no-install-recommends wine32:i386 qemu-user-static >/dev/null ||
    status=$?
  [ "$status" -ne 2 ] || exit 1
  installed wine32:i386 && installed qemu-user-static || fail "could not install wine32:i386 and qemu-user-static"
fi

if [ ! -e "$BINFMT/register" ]; then
  $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT" 2>/dev/null ||
    fail "binfmt_misc is not mounted at $BINFMT and cannot be mounted here"
fi
if [ ! -e "$BINFMT/qemu-i386" ]; then
  printf '%s' "$QEMU_I386_RULE" | $SUDO tee "$BINFMT/register" >/dev/null ||
    fail "cannot register $QEMU for 32-bit ELF in $BINFMT"
fi
[ -x /usr/lib/wine/wine ] || fail "Wine's 32-bit loader /usr/lib/wine/wine is missing"
