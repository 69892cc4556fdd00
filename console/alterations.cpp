#include "console/alterations.h"

#include <cstdlib>

namespace console {

namespace {

std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Whether one channel falls nowhere and holds something.
bool Readable(const std::vector<LutEntry>& lut, std::uint16_t LutEntry::*channel) {
  bool allZero = true;
  for (std::size_t i = 0; i < lut.size(); ++i) {
    if (lut[i].*channel != 0) allZero = false;
    if (i > 0 && lut[i].*channel < lut[i - 1].*channel) return false;
  }
  return !allZero;
}

// Entry i of the straight line is i * 65535 / (n - 1); tools fill it as
// i * 257 or i * 256 in a table of 256, which differ by up to one step,
// and no more than that is rounding.
bool Straight(const std::vector<LutEntry>& lut, std::uint16_t LutEntry::*channel) {
  const long long steps = static_cast<long long>(lut.size()) - 1;
  for (std::size_t i = 0; i < lut.size(); ++i) {
    const long long off = static_cast<long long>(lut[i].*channel) * steps - static_cast<long long>(i) * 65535;
    if (std::llabs(off) > 65535) return false;
  }
  return true;
}

}  // namespace

LutKind ClassifyGammaLut(const std::optional<std::vector<LutEntry>>& lut) {
  if (!lut) return LutKind::kUnknown;
  if (lut->empty()) return LutKind::kLinear;
  if (lut->size() < 2) return LutKind::kUnknown;
  bool straight = true;
  for (auto channel : {&LutEntry::red, &LutEntry::green, &LutEntry::blue}) {
    if (!Readable(*lut, channel)) return LutKind::kUnknown;
    straight = straight && Straight(*lut, channel);
  }
  return straight ? LutKind::kLinear : LutKind::kAltered;
}

Notice NativeModeNotice(const std::string& monitor, int width, int height, int preferredWidth,
                        int preferredHeight) {
  if (preferredWidth <= 0) return {};
  const std::string native = Size(preferredWidth, preferredHeight);
  Notice notice;
  if (width != preferredWidth || height != preferredHeight) {
    notice.line = "pelcor: monitor " + monitor + ": the mode is " + Size(width, height) +
                  ", not the native " + native +
                  ": the monitor scales the pattern and smears its one-pixel lines";
  }
  notice.endLine = "pelcor: monitor " + monitor + ": back at the native mode " + native;
  return notice;
}

Notice GammaLutNotice(const std::string& monitor, LutKind kind) {
  if (kind == LutKind::kUnknown) return {};
  Notice notice;
  if (kind == LutKind::kAltered) {
    notice.line = "pelcor: monitor " + monitor +
                  ": a gamma LUT is loaded on its CRTC (a night light or a calibration): it tints the whites "
                  "and bends the grey steps";
  }
  notice.endLine = "pelcor: monitor " + monitor + ": the gamma LUT is linear again";
  return notice;
}

std::string SayChange(const Notice& now, std::string* said) {
  if (now.line == *said) return {};
  *said = now.line;
  return now.line.empty() ? now.endLine : now.line;
}

}  // namespace console
