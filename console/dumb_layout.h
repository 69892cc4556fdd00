// Where a monitor's pixels lie in a dumb buffer, from what the kernel
// answered when it made it: the row stride is the kernel's pitch, which a
// driver may pad beyond four bytes a pixel (to an alignment its scan-out
// needs), never one worked out from the width. Pure.
#ifndef PELCOR_CONSOLE_DUMB_LAYOUT_H
#define PELCOR_CONSOLE_DUMB_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/render_pattern.h"

namespace console {

struct DumbBuffer {
  int width = 0;
  int height = 0;
  std::uint32_t pitch = 0;  // bytes a row, as the kernel gives it
  std::uint64_t size = 0;   // bytes in all
};

// The target the pattern is drawn into, at `pixels`, the buffer's mapping;
// nothing where the buffer is too small for its rows (a pitch below four
// bytes a pixel, or a size below pitch x height).
std::optional<pelcor::PatternTarget> DumbTarget(const DumbBuffer& buffer, unsigned char* pixels,
                                                const pelcor::PixelLayout& layout);

// The offset of the picture's last pixel (bottom-right) in the buffer.
std::size_t LastPixelOffset(const DumbBuffer& buffer);

}  // namespace console

#endif
