#include "console/scanout_format.h"

#include <drm_fourcc.h>

#include <algorithm>

namespace console {

namespace {

// DRM names a format by its channels from the top bit of a little-endian
// word down: XRGB8888 is the core's kXrgb8888, and XBGR8888 holds the
// bytes R, G, B, X, which are the core's kRgbaBytes. An alpha channel is
// written opaque, so the A formats take the same layouts.
constexpr ScanoutFormat kFillable[] = {
    {DRM_FORMAT_XRGB8888, pelcor::kXrgb8888},
    {DRM_FORMAT_ARGB8888, pelcor::kXrgb8888},
    {DRM_FORMAT_XBGR8888, pelcor::kRgbaBytes},
    {DRM_FORMAT_ABGR8888, pelcor::kRgbaBytes},
};

}  // namespace

std::optional<ScanoutFormat> ChooseScanoutFormat(const std::vector<std::uint32_t>& offered) {
  for (const ScanoutFormat& format : kFillable) {
    if (std::find(offered.begin(), offered.end(), format.fourcc) != offered.end()) return format;
  }
  return std::nullopt;
}

int ChoosePrimaryPlane(const std::vector<PrimaryPlane>& planes, int crtc) {
  if (crtc < 0 || crtc >= 32) return -1;
  const std::uint32_t bit = 1U << crtc;
  const auto first = [&](auto accepts) {
    for (std::size_t p = 0; p < planes.size(); ++p) {
      if ((planes[p].possibleCrtcs & bit) != 0 && accepts(planes[p])) return static_cast<int>(p);
    }
    return -1;
  };
  int chosen = first([crtc](const PrimaryPlane& plane) { return plane.crtc == crtc; });
  if (chosen < 0) chosen = first([bit](const PrimaryPlane& plane) { return plane.possibleCrtcs == bit; });
  if (chosen < 0) chosen = first([](const PrimaryPlane& plane) { return plane.crtc < 0; });
  return chosen;
}

}  // namespace console
