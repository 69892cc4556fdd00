#include "pattern/geometry.h"
#include "window/pattern_window.h"

namespace {

// Brushes of the grey steps and ramps ask for the nearest colour of the
// window's own palette on palette displays.
const COLORREF kPaletteRgb = 0x02000000;
const int kPaletteDepthLimit = 8;
const int kPaletteLevels = 32;
const int kTrueColorLevels = 256;

COLORREF Grey(int level) {
  return kPaletteRgb | RGB(level, level, level);
}

// Eight grey levels from black to near white; the last is 250, not 255, so
// that it stays apart from the white of the frame and grid.
int GreyStepLevel(int step) {
  return step < 7 ? (255 * step) / 7 : 250;
}

int RampLevel(int step, int levels) {
  return levels == kTrueColorLevels ? step : (255 * step) / 31;
}

void DrawGreyBands(const PatternWindow& w, HDC hdc) {
  for (int band = 0; band < 2; ++band) {
    const bool rising = band == 0;
    for (int i = 0; i < 8; ++i) {
      const int level = GreyStepLevel(rising ? i : 7 - i);
      FillWithNewBrush(hdc, GreyStepBox(w, rising, i), Grey(level));
    }
  }
}

void DrawColorRamps(const PatternWindow& w, HDC hdc) {
  const int levels = w.bitsPerPixel <= kPaletteDepthLimit ? kPaletteLevels : kTrueColorLevels;
  const RampArea ramps = Ramps(w);
  for (int k = 0; k < levels; ++k) {
    const int from = RampStepEdge(ramps, k, levels);
    const int to = RampStepEdge(ramps, k + 1, levels);
    const int v = RampLevel(k, levels);
    const COLORREF colors[4] = {kPaletteRgb | RGB(v, 0, 0), kPaletteRgb | RGB(0, v, 0),
                                kPaletteRgb | RGB(0, 0, v), Grey(v)};
    for (int lane = 0; lane < 4; ++lane) {
      FillWithNewBrush(hdc, AlongAcross(w, from, to, ramps.laneFrom[lane], ramps.laneTo[lane]), colors[lane]);
    }
  }
}

}  // namespace

// Two bands of eight grey steps, rising and falling, and the red, green,
// blue and grey ramps: 256 levels, or the 32 of the palette on palette
// displays.
void PatternWindow::DrawRamps(HDC hdc) {
  DrawGreyBands(*this, hdc);
  DrawColorRamps(*this, hdc);
}
