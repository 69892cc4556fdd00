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

// One primary plane as the card reports it.
struct PrimaryPlane {
  std::uint32_t possibleCrtcs = 0;  // bit i: it can scan out for CRTC i
  int crtc = -1;                    // the index of the CRTC it is on now, or -1
};

// Which primary plane scans out for CRTC `crtc`: the one already on it,
// else one that serves that CRTC alone, else a free one that can serve it
// (a plane on another CRTC is that CRTC's). The index in `planes`, or -1
// where none can.
int ChoosePrimaryPlane(const std::vector<PrimaryPlane>& planes, int crtc);

}  // namespace console

#endif
