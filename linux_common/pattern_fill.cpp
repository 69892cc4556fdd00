#include "linux_common/pattern_fill.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace linux_common {

bool FillWithPattern(const pelcor::PatternTarget& target) {
  bool drawn = false;
  try {
    drawn = pelcor::RenderPattern(target);
  } catch (const std::bad_alloc&) {
    drawn = false;
  }
  if (!drawn) {
    std::memset(target.pixels, 0,
                static_cast<std::size_t>(target.bytesPerLine) * static_cast<std::size_t>(target.height));
  }
  return drawn;
}

}  // namespace linux_common
