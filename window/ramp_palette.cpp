#include "window/pattern_window.h"

namespace {

const int kRampLevels = 32;
const int kRampCount = 4;
const int kRampPaletteSize = kRampLevels * kRampCount;

// The k-th of 32 evenly spaced intensities from 0 to 255.
BYTE RampLevel(int k) {
  return static_cast<BYTE>((255 * k) / (kRampLevels - 1));
}

}  // namespace

// A palette of red, green, blue and grey ramps, so that the ramps keep their
// steps on displays of 8 bits per pixel or fewer.
HPALETTE PatternWindow::CreateRampPalette() {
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
    for (int k = 0; k < kRampLevels; ++k) {
      PALETTEENTRY& entry = entries[ramp * kRampLevels + k];
      const BYTE v = RampLevel(k);
      entry.peRed = red ? v : 0;
      entry.peGreen = green ? v : 0;
      entry.peBlue = blue ? v : 0;
      entry.peFlags = 0;
    }
  }
  SetPaletteEntries(ramps, 0, kRampPaletteSize, entries);
  return ramps;
}
