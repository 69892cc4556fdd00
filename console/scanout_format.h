// Which of the formats a primary plane offers the pattern is written in,
// and how its pixels are laid out for the drawing core. Pure.
#ifndef PELCOR_CONSOLE_SCANOUT_FORMAT_H
#define PELCOR_CONSOLE_SCANOUT_FORMAT_H

#include <cstdint>
#include <optional>
#include <vector>

#include "core/render_pattern.h"

namespace console {

struct ScanoutFormat {
  std::uint32_t fourcc = 0;  // a DRM_FORMAT_* code
  pelcor::PixelLayout layout;
};

// The first of the 32-bit formats we can fill that the plane offers,
// XRGB8888 first, as every driver's dumb buffers take it. None when the
// plane offers none of them.
std::optional<ScanoutFormat> ChooseScanoutFormat(const std::vector<std::uint32_t>& offered);

}  // namespace console

#endif
