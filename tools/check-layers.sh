#!/usr/bin/env bash
# The code's one direction: app/ -> window/ -> pattern/ -> <windows.h>. The
# software GDI (softgdi/) knows no file of the program; the drawing core
# (core/) is the front ends' only way to the pattern; what the Linux front
# ends share lives once in linux_common/, below them and above the core;
# nothing shipped reaches the simulated desktop; and the benchmarks do not
# reach into the tests. Prints each breach; fails on any, and on anything
# that keeps it from reading every source file.
#
# It reads the files on the disk, whether git tracks them or not, so that it
# checks the tree as it will be built, inside a checkout or out of one.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

breaches=0
breach() {
  echo "layers: $1"
  breaches=$((breaches + 1))
}

# The C and C++ sources under FOLDER, NUL-separated.
sources() {
  find "$1" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.hpp' \) -print0
}

# forbid FOLDER PATTERN WHY [ALLOWED]: no source under FOLDER has a line
# matching PATTERN, but for lines that also match ALLOWED.
forbid() {
  if [ ! -d "$1" ]; then
    echo "layers: cannot check $1: no such folder" >&2
    exit 2
  fi
  local hits status
  hits=$(sources "$1" | xargs -0 -r grep -HnE -- "$2")
  status=$?
  if [ -n "${4:-}" ]; then hits=$(grep -vE -- "$4" <<<"$hits"); fi
  # grep: 0 found, 1 found nothing; xargs reports anything else as 123+.
  if [ "$status" -ne 0 ] && [ "$status" -ne 1 ] && [ "$status" -ne 123 ]; then
    echo "layers: cannot read the sources under $1 (status $status)" >&2
    exit 2
  fi
  if [ -n "$hits" ]; then
    while IFS= read -r hit; do breach "$hit ($3)"; done <<<"$hits"
  fi
}

# The front ends: every top folder of sources that is not the product, its
# build, its tools or its tests, so that one added later is held to their
# rules from its first file.
front_ends=(render/ x11/ wayland/ native/ web/)
for dir in */; do
  case "$dir" in
    app/ | window/ | pattern/ | softgdi/ | core/ | linux_common/ | res/ | tools/ | bench/ | tests/ | build/ | cmake/ | docs/ | packaging/) ;;
    render/ | x11/ | wayland/ | native/ | web/) ;;
    *) if [ -n "$(sources "$dir" | head -c 1)" ]; then front_ends+=("$dir"); fi ;;
  esac
done
front_end_names=$(IFS='|'; echo "${front_ends[*]%/}")
# The front ends that share linux_common/.
linux_front_ends=(x11/ wayland/ console/)

# A path that climbs out of its folder hides which layer it reaches; every
# include names its file from the top of the tree.
for folder in app/ window/ pattern/ softgdi/ core/ linux_common/ tools/ bench/ tests/ "${front_ends[@]}"; do
  forbid "$folder" '#[[:space:]]*include[[:space:]]*"[^"]*\.\./' "includes name files from the top of the tree"
done
forbid pattern/ '#[[:space:]]*include[[:space:]]*"(window|app)/' "the pattern knows nothing of windows or start-up"
forbid window/ '#[[:space:]]*include[[:space:]]*"app/' "windows know nothing of start-up"
forbid softgdi/ '(#[[:space:]]*include[[:space:]]*"(app|window|pattern|res)/|pelcor\.rc|resource\.h|logo_)' \
  "the software GDI names no file of the program"
for folder in app/ window/ pattern/ softgdi/ core/; do
  forbid "$folder" "#[[:space:]]*include[[:space:]]*\"($front_end_names|linux_common)/" \
    "the front ends sit beside the product, which knows nothing of them"
done
# The shared room knows no front end, nor any display system's interface:
# the front ends report to it what they read.
forbid linux_common/ "#[[:space:]]*include[[:space:]]*\"($front_end_names)/" \
  "linux_common serves the front ends and knows none of them"
forbid linux_common/ '#[[:space:]]*include[[:space:]]*<(X11/|wayland-|xkbcommon/|xf86drm|libdrm/|drm|linux/|libinput|libudev|libseat)' \
  "linux_common sees nothing of X11, Wayland or DRM"
forbid linux_common/ '#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?windows\.h[">]' "linux_common sees no GDI"
forbid linux_common/ '#[[:space:]]*include[[:space:]]*"(pattern|softgdi|window|app|res)/' \
  "linux_common takes the pattern from core/ only"
forbid linux_common/ '#[[:space:]]*include[[:space:]]*"core/' \
  "linux_common takes from the core its two headers only" '"core/(render_pattern|pattern_layout)\.h"'
for folder in "${front_ends[@]}"; do
  case " ${linux_front_ends[*]} " in
    *" $folder "*) ;;
    *)
      if [ "$folder" = native/ ]; then
        # It loads the Linux screens' modules by their one entry.
        forbid "$folder" '#[[:space:]]*include[[:space:]]*"linux_common/' \
          "native/ knows of linux_common the modules' entry only" '"linux_common/front_end_module\.h"'
      else
        forbid "$folder" '#[[:space:]]*include[[:space:]]*"linux_common/' \
          "linux_common is for the Linux screens (x11/, wayland/, console/)"
      fi
      ;;
  esac
done
forbid core/ '#[[:space:]]*include[[:space:]]*"(window|app)/' "the drawing core draws the pattern, with no window"
# Each front end owns its own screen and knows nothing of the others. The
# program's start and its signals live in native/, which loads the Linux
# ones as modules and so knows none of them either.
for folder in "${front_ends[@]}"; do
  others=$(tr '|' '\n' <<<"$front_end_names" | grep -vx "${folder%/}" | paste -sd'|')
  forbid "$folder" "#[[:space:]]*include[[:space:]]*\"($others)/" "a front end knows nothing of another"
done
for folder in app/ window/ pattern/ softgdi/ core/ linux_common/ bench/ "${front_ends[@]}"; do
  forbid "$folder" '#[[:space:]]*include[[:space:]]*"(desktop|tests)/' "the simulated desktop is for tests only"
done
for folder in app/ window/ pattern/ core/ linux_common/ bench/; do
  forbid "$folder" '#[[:space:]]*include[[:space:]]*"softgdi/internals' "the GDI's insides are its own and the desktop's"
done
forbid bench/ '(tests/|"tests")' "benchmarks share tools/, not the tests"
# Every front end draws through the core and sees nothing behind it: not
# the pattern, not the software GDI or its <windows.h>, not the core's own
# files, only the headers it offers them.
for folder in "${front_ends[@]}"; do
  forbid "$folder" '#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?windows\.h[">]' "a front end sees no GDI"
  forbid "$folder" '#[[:space:]]*include[[:space:]]*"(pattern|softgdi|window|app|res)/' \
    "a front end takes the pattern from core/ only"
  forbid "$folder" '#[[:space:]]*include[[:space:]]*"core/' \
    "a front end takes from the core its two headers only" '"core/(render_pattern|pattern_layout)\.h"'
done

if [ "$breaches" -eq 0 ]; then
  echo "layers: app -> window -> pattern -> <windows.h>, in one direction"
fi
[ "$breaches" -eq 0 ]
