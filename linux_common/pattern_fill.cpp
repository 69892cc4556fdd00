/*
 * Renders the pattern straight into the target or through a shadow buffer, and blanks the target
 * if either way fails.
 */
#include "linux_common/pattern_fill.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace linux_common {

namespace {

bool DrawThroughShadow(const pelcor::PatternTarget& target, std::size_t bytes) {
  std::vector<unsigned char> shadow(bytes);
  // The copy keeps the target's size and line length, so one memcpy carries the whole picture
  // over.
  pelcor::PatternTarget offScreen = target;
  offScreen.pixels = shadow.data();
  if (!pelcor::RenderPattern(offScreen)) return false;
  std::memcpy(target.pixels, shadow.data(), bytes);
  return true;
}

}  // namespace

bool FillWithPattern(const pelcor::PatternTarget& target, bool offScreen) {
  const std::size_t bytes =
      static_cast<std::size_t>(target.bytesPerLine) * static_cast<std::size_t>(target.height);
  bool drawn = false;
  try {
    drawn = offScreen ? DrawThroughShadow(target, bytes) : pelcor::RenderPattern(target);
  } catch (const std::bad_alloc&) {
    // Running out of memory, for the shadow say, ends in the same wipe as a refused layout.
    drawn = false;
  }
  if (!drawn) std::memset(target.pixels, 0, bytes);
  return drawn;
}

}  // namespace linux_common
