#include "pattern/colors.h"

namespace {

const int kRampCount = 4;
const int kRampPaletteSize = kPaletteLevels * kRampCount;

}  // namespace

HPALETTE CreateRampPalette() {
  LOGPALETTE seed = {};
  seed.palVersion = 0x300;
  seed.palNumEntries = 1;
  HPALETTE ramps = CreatePalette(&seed);
  if (ramps == nullptr) {
    return nullptr;
  }
  ResizePalette(ramps, kRampPaletteSize);

  PALETTEENTRY entries[kRampPaletteSize] = {};
  for (int ramp = 0; ramp < kRampCount; ++ramp) {
    const bool red = ramp == 0 || ramp == 3;
    const bool green = ramp == 1 || ramp == 3;
    const bool blue = ramp == 2 || ramp == 3;
    for (int k = 0; k < kPaletteLevels; ++k) {
      PALETTEENTRY& entry = entries[ramp * kPaletteLevels + k];
      const BYTE v = static_cast<BYTE>(PaletteLevel(k));
      entry.peRed = red ? v : 0;
      entry.peGreen = green ? v : 0;
      entry.peBlue = blue ? v : 0;
      entry.peFlags = 0;
    }
  }
  SetPaletteEntries(ramps, 0, kRampPaletteSize, entries);
  return ramps;
}
