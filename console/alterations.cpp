#include "console/alterations.h"

namespace console {

namespace {

std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

pelcor::RampKind ClassifyGammaLut(const std::optional<std::vector<LutEntry>>& lut) {
  if (!lut) return pelcor::RampKind::Unknown;
  if (lut->empty()) return pelcor::RampKind::Identity;
  std::vector<unsigned short> red;
  std::vector<unsigned short> green;
  std::vector<unsigned short> blue;
  for (const LutEntry& entry : *lut) {
    red.push_back(entry.red);
    green.push_back(entry.green);
    blue.push_back(entry.blue);
  }
  return pelcor::ClassifyRamp(red, green, blue);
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

Notice GammaLutNotice(const std::string& monitor, pelcor::RampKind kind) {
  if (kind == pelcor::RampKind::Unknown) return {};
  Notice notice;
  if (kind == pelcor::RampKind::Altered) {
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
