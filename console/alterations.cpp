/*
 * Turns what was read of a CRTC's gamma and mode into values for linux_common: one function
 * reduces a gamma table to a RampKind, the other takes such a kind and builds a monitor's notices,
 * and neither keeps state.
 */
#include "console/alterations.h"

namespace console {

namespace {

constexpr linux_common::GammaTable kGammaLut = {"a gamma LUT is loaded on its CRTC", "the gamma LUT"};
constexpr linux_common::GammaTable kLegacyRamp = {"a gamma ramp is loaded on its CRTC", "the gamma ramp"};

}  // namespace

linux_common::RampKind ClassifyGammaLut(const std::optional<std::vector<LutEntry>>& lut) {
  if (!lut) return linux_common::RampKind::kUnknown;
  // Settled before the split, so ClassifyRamp never gets empty channels.
  if (lut->empty()) return linux_common::RampKind::kIdentity;
  std::vector<unsigned short> red;
  std::vector<unsigned short> green;
  std::vector<unsigned short> blue;
  // Entries {1,2,3} and {4,5,6} become red {1,4}, green {2,5}, blue {3,6}; the three stay equally
  // long and in table order.
  for (const LutEntry& entry : *lut) {
    red.push_back(entry.red);
    green.push_back(entry.green);
    blue.push_back(entry.blue);
  }
  return linux_common::ClassifyRamp(red, green, blue);
}

std::vector<linux_common::Notice> MonitorNotices(const std::string& monitor, linux_common::PixelSize mode,
                                                 linux_common::PixelSize native, linux_common::RampKind gamma,
                                                 GammaTableKind table) {
  const std::string who = "monitor " + monitor;
  // Two notices come back whatever the values, mode first, even for an identity or unknown gamma;
  // `table` changes only the gamma notice's wording.
  return {linux_common::NativeModeNotice(who, mode, native),
          linux_common::GammaNotice(who, table == GammaTableKind::kLut ? kGammaLut : kLegacyRamp, gamma)};
}

}  // namespace console
