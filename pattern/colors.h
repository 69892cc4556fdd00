// The pattern's colours and the palette that keeps the ramps' steps on
// palette displays.
#ifndef PELCOR_PATTERN_COLORS_H
#define PELCOR_PATTERN_COLORS_H

#include <windows.h>

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kSilver = RGB(192, 192, 192);

// Full-intensity colours in falling luminance, and at the same index each
// one's half-intensity counterpart. All are static colours of a palette
// display, so none is dithered.
const COLORREF kFullColors[8] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                                 RGB(255, 0, 255),   RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 0, 0)};
const COLORREF kHalfColors[8] = {RGB(192, 192, 192), RGB(128, 128, 0), RGB(0, 128, 128), RGB(0, 128, 0),
                                 RGB(128, 0, 128),   RGB(128, 0, 0),   RGB(0, 0, 128),   RGB(128, 128, 128)};

// Displays of this many bits per pixel or fewer get the ramp palette, and
// their ramps the palette's levels.
const int kPaletteDepthLimit = 8;
const int kPaletteLevels = 32;
const int kTrueColorLevels = 256;

inline bool UsesPalette(int bitsPerPixel) {
  return bitsPerPixel <= kPaletteDepthLimit;
}

// The k-th of the palette's 32 evenly spaced intensities from 0 to 255.
inline int PaletteLevel(int k) {
  return (255 * k) / (kPaletteLevels - 1);
}

// The ramp palette: red, green, blue and grey ramps of kPaletteLevels
// entries each, in that order. Black starts every ramp.
const int kRampPaletteSize = 4 * kPaletteLevels;
COLORREF RampPaletteColor(int index);

// The ramp palette as a GDI palette; null when none can be made. The caller
// deletes it.
HPALETTE CreateRampPalette();

#endif
