// How a firmware framebuffer's pixels are laid out, from what the kernel
// says of its mode (fb_var_screeninfo and fb_fix_screeninfo), for the
// drawing core. Pure.
#ifndef PELCOR_CONSOLE_FRAMEBUFFER_LAYOUT_H
#define PELCOR_CONSOLE_FRAMEBUFFER_LAYOUT_H

#include <optional>
#include <string>

#include "core/render_pattern.h"

namespace console {

// One channel's place in a true-colour pixel, as fb_bitfield gives it.
struct Channel {
  unsigned offset = 0;
  unsigned length = 0;
};

struct FramebufferMode {
  unsigned bitsPerPixel = 0;
  bool pseudoColour = false;  // FB_VISUAL_PSEUDOCOLOR: the pixels index a colormap
  Channel red;
  Channel green;
  Channel blue;
};

// The layout the core writes the mode's pixels in: true colour at 16, 24
// and 32 bits, the channels where the mode has them (little-endian, as
// every framebuffer on x86 is); indices into a colormap at 8 bits of
// pseudo-colour. None for any other (1, 2 and 4 bits, a 15-bit mode of a
// bit too few, a colour map of true colour's kind).
std::optional<pelcor::PixelLayout> FramebufferLayout(const FramebufferMode& mode);

// The depth the pattern takes for the mode, as Windows would report it: 8,
// 16, 24 or 32.
int FramebufferDepth(const FramebufferMode& mode);

// Whether a framebuffer is a DRM driver's own (its fbdev emulation), which
// the program covers through the card: its id ends in "drmfb", or its
// device has a drm folder.
bool IsDrmFramebuffer(const std::string& id, bool deviceHasDrmFolder);

}  // namespace console

#endif
