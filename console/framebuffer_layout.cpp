/*
 * Turns a mode's channel offsets and lengths into the bit masks the drawing core writes with, and
 * refuses a mode whose masks are empty, overlap or reach past the pixel.
 */
#include "console/framebuffer_layout.h"

namespace console {

namespace {

unsigned long Mask(const Channel& channel) {
  if (channel.length == 0 || channel.length > 16 || channel.offset + channel.length > 32) return 0;
  // Five bits at offset 11 give 0x1F shifted to 0xF800.
  return ((1UL << channel.length) - 1) << channel.offset;
}

}  // namespace

std::optional<pelcor::PixelLayout> FramebufferLayout(const FramebufferMode& mode) {
  pelcor::PixelLayout layout;
  layout.bitsPerPixel = static_cast<int>(mode.bitsPerPixel);
  layout.msbFirst = false;
  if (mode.pseudoColour) {
    if (mode.bitsPerPixel != 8) return std::nullopt;
    return layout;  // no masks: colormap indices
  }
  if (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 24 && mode.bitsPerPixel != 32) return std::nullopt;
  layout.redMask = Mask(mode.red);
  layout.greenMask = Mask(mode.green);
  layout.blueMask = Mask(mode.blue);
  if (layout.redMask == 0 || layout.greenMask == 0 || layout.blueMask == 0) return std::nullopt;
  if ((layout.redMask & layout.greenMask) != 0 || (layout.redMask & layout.blueMask) != 0 ||
      (layout.greenMask & layout.blueMask) != 0) {
    return std::nullopt;
  }
  // 32 bits stand apart because shifting 1UL by 32 is undefined where unsigned long has 32 bits;
  // at 16 the limit is 0xFFFF.
  const unsigned long all = mode.bitsPerPixel == 32 ? 0xFFFFFFFFUL : (1UL << mode.bitsPerPixel) - 1;
  if (((layout.redMask | layout.greenMask | layout.blueMask) & ~all) != 0) return std::nullopt;
  return layout;
}

int FramebufferDepth(const FramebufferMode& mode) {
  if (mode.pseudoColour) return 8;
  return mode.bitsPerPixel == 16 ? 16 : mode.bitsPerPixel == 24 ? 24 : 32;
}

bool IsDrmFramebuffer(const std::string& id, bool deviceHasDrmFolder) {
  const std::string suffix = "drmfb";
  // The size is tested first: for an id under five characters the subtraction would wrap and
  // compare would throw.
  return deviceHasDrmFolder ||
         (id.size() >= suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0);
}

}  // namespace console
