#!/usr/bin/env bash
# Builds the distributions' recipes from the source tarball of the last
# commit, as a packager would start from them: the RPM recipe with rpmbuild
# (--nodeps: Debian's rpm database is empty) and its package with no error
# from rpmlint, and the Arch PKGBUILD with makepkg (--nodeps) as an
# unprivileged user, its .SRCINFO the one makepkg prints and shellcheck
# clean. Each builds the
# program and runs the unit tests in its check step.
# usage: check_recipes.sh SOURCE_DIR WORK_DIR [JOBS]
set -euo pipefail
source_dir=$(realpath "$1")
work=$2
jobs=${3:-2}
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
tarball=$("$source_dir/tools/make-source.sh" "$work/source")
packaging="$source_dir/packaging"

# The RPM.
mkdir -p "$work/rpm/SOURCES"
cp "$tarball" "$work/rpm/SOURCES/"
rpmbuild -bb --nodeps --define "_topdir $work/rpm" --define "_smp_mflags -j$jobs" "$packaging/rpm/pelcor.recipe" \
  >"$work/rpmbuild.log" 2>&1 || { tail -40 "$work/rpmbuild.log"; echo "rpmbuild failed"; exit 1; }
rpms=("$work"/rpm/RPMS/*/pelcor-*.rpm)
lint=$(rpmlint --rpmlintrc "$packaging/rpm/pelcor.rpmlintrc" "${rpms[@]}" 2>&1 || true)
echo "$lint" | grep -E '^pelcor|checked;' || true
if ! echo "$lint" | grep -q ' 0 errors,'; then
  echo "rpmlint reports errors"
  exit 1
fi

# The Arch package, as a user (makepkg refuses root). Debian has no pacman,
# which --nodeps does not ask, but makepkg looks for one all the same.
shellcheck "$packaging/PKGBUILD"
mkdir -p "$work/arch"
cp "$packaging/PKGBUILD" "$tarball" "$work/arch/"
builder=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$work/arch"
  builder=(runuser -u nobody --)
fi
arch_env=(env HOME="$work/arch" PACMAN=true MAKEFLAGS="-j$jobs")
(cd "$work/arch" && "${builder[@]}" "${arch_env[@]}" makepkg --printsrcinfo >"$work/srcinfo" 2>/dev/null)
if ! diff -u "$packaging/.SRCINFO" "$work/srcinfo"; then
  echo "packaging/.SRCINFO is not what makepkg --printsrcinfo prints"
  exit 1
fi
(cd "$work/arch" && "${builder[@]}" "${arch_env[@]}" makepkg --nodeps >"$work/makepkg.log" 2>&1) ||
  { tail -40 "$work/makepkg.log"; echo "makepkg failed"; exit 1; }
packages=("$work"/arch/pelcor-*.pkg.tar.*)
# Each holds the program and the three front ends it loads, where it looks
# for them.
check_holds() {
  local listing=$1 libdir=$2 file
  for file in usr/bin/pelcor "$libdir"/pelcor/pelcor-{wayland,x11,console}.so; do
    grep -qx "/\?$file" <<<"$listing" || { echo "$3 lacks $file"; exit 1; }
  done
}
check_holds "$(rpm -qlp "${rpms[0]}" 2>/dev/null)" "usr/$(rpm --eval '%{_lib}')" "${rpms[0]}"
check_holds "$(bsdtar -tf "${packages[0]}")" usr/lib "${packages[0]}"
echo "recipes: $(basename "${rpms[0]}") and $(basename "${packages[0]}") built, their checks passed"
rm -rf "$work"
