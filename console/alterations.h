// What the card does to a monitor's picture after the program has handed
// it over: a mode that is not the monitor's native one, and a gamma LUT
// loaded on its CRTC. Pure: what the card reports, made into the notices
// that linux_common's board says.
#ifndef PELCOR_CONSOLE_ALTERATIONS_H
#define PELCOR_CONSOLE_ALTERATIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linux_common/gamma_ramp.h"
#include "linux_common/notice_board.h"

namespace console {

// One entry of a CRTC's GAMMA_LUT, 16 bits a channel.
struct LutEntry {
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
};

// `lut` is what the CRTC's GAMMA_LUT holds: nothing where the driver has
// no such property (unknown), an empty table where none is set (the
// kernel's pass-through: the identity); a table is judged by the one rule
// for any gamma ramp.
linux_common::RampKind ClassifyGammaLut(const std::optional<std::vector<LutEntry>>& lut);

// Where a CRTC's gamma is read from: its GAMMA_LUT property, or the legacy
// ramp of a driver that has none.
enum class GammaTableKind { kLut, kLegacyRamp };

// The notices of one shown monitor, named as the other lines name it
// ("card0 HDMI-A-1"): its mode against its native one (a side of 0 where
// the connector flags none), and its CRTC's gamma.
std::vector<linux_common::Notice> MonitorNotices(const std::string& monitor, linux_common::PixelSize mode,
                                                 linux_common::PixelSize native, linux_common::RampKind gamma,
                                                 GammaTableKind table = GammaTableKind::kLut);

}  // namespace console

#endif
