/*
 * Computes the ramp palette's colours and loads them into a GDI palette, created with the single
 * entry LOGPALETTE has room for, then grown and filled.
 */
#include "pattern/colors.h"

COLORREF RampPaletteColor(int index) {
  // Index 37 is ramp 1, level 5: 255 * 5 / 31 = 41, so RGB(0, 41, 0).
  const int ramp = index / kPaletteLevels;
  const int v = PaletteLevel(index % kPaletteLevels);
  return RGB(ramp == 0 || ramp == 3 ? v : 0, ramp == 1 || ramp == 3 ? v : 0, ramp == 2 || ramp == 3 ? v : 0);
}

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
  for (int i = 0; i < kRampPaletteSize; ++i) {
    const COLORREF color = RampPaletteColor(i);
    entries[i].peRed = GetRValue(color);
    entries[i].peGreen = GetGValue(color);
    entries[i].peBlue = GetBValue(color);
    entries[i].peFlags = 0;
  }
  SetPaletteEntries(ramps, 0, kRampPaletteSize, entries);
  return ramps;
}
