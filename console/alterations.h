// What the card does to a monitor's picture after the program has handed
// it over, and the lines that say so: a mode that is not the monitor's
// native one, and a gamma LUT loaded on its CRTC. Pure.
#ifndef PELCOR_CONSOLE_ALTERATIONS_H
#define PELCOR_CONSOLE_ALTERATIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/gamma_ramp.h"

namespace console {

// One entry of a CRTC's GAMMA_LUT, 16 bits a channel.
struct LutEntry {
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
};

// `lut` is what the CRTC's GAMMA_LUT holds: nothing where the driver has
// no such property (Unknown), an empty table where none is set (the
// kernel's pass-through: Identity); a table is judged by the core's rule
// for any gamma ramp.
pelcor::RampKind ClassifyGammaLut(const std::optional<std::vector<LutEntry>>& lut);

// One condition of one monitor: `line` while it holds (empty while it does
// not), `endLine` once it no longer does.
struct Notice {
  std::string line;
  std::string endLine;
};

// `monitor` names it as the other lines do, such as "card0 HDMI-A-1".
// Sizes are WxH; a connector with no preferred mode has no native one to
// compare with (preferredWidth 0).
Notice NativeModeNotice(const std::string& monitor, int width, int height, int preferredWidth,
                        int preferredHeight);
// Nothing (both empty) for an unknown LUT.
Notice GammaLutNotice(const std::string& monitor, pelcor::RampKind kind);

// The line to say now for a condition last said as `*said` (empty when
// nothing holds), with `*said` brought up to date: the line when the
// condition is found or changes, the end line when it ends, else nothing.
std::string SayChange(const Notice& now, std::string* said);

}  // namespace console

#endif
