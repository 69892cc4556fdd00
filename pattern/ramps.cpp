#include "pattern/colors.h"
#include "pattern/gdi_tools.h"
#include "pattern/geometry.h"
#include "pattern/pattern.h"

namespace {

// Brushes of the grey steps and ramps ask for the nearest colour of the
// window's own palette on palette displays.
COLORREF Grey(int level) {
  return PALETTERGB(level, level, level);
}

// Eight grey levels from black to near white; the last is 250, not 255, so
// that it stays apart from the white of the frame and grid.
int GreyStepLevel(int step) {
  return step < 7 ? (255 * step) / 7 : 250;
}

int RampLevel(int step, int levels) {
  return levels == kTrueColorLevels ? step : PaletteLevel(step);
}

void DrawGreyBands(HDC hdc, const Canvas& canvas) {
  for (int band = 0; band < 2; ++band) {
    const bool rising = band == 0;
    for (int i = 0; i < 8; ++i) {
      const int level = GreyStepLevel(rising ? i : 7 - i);
      FillWithNewBrush(hdc, GreyStepBox(canvas, rising, i), Grey(level));
    }
  }
}

void DrawColorRamps(HDC hdc, const Canvas& canvas) {
  const int levels = UsesPalette(canvas.bitsPerPixel) ? kPaletteLevels : kTrueColorLevels;
  const RampArea ramps = Ramps(canvas);
  for (int k = 0; k < levels; ++k) {
    const int from = RampStepEdge(ramps, k, levels);
    const int to = RampStepEdge(ramps, k + 1, levels);
    const int v = RampLevel(k, levels);
    const COLORREF colors[4] = {PALETTERGB(v, 0, 0), PALETTERGB(0, v, 0), PALETTERGB(0, 0, v), Grey(v)};
    for (int lane = 0; lane < 4; ++lane) {
      FillWithNewBrush(hdc, AlongAcross(canvas, from, to, ramps.laneFrom[lane], ramps.laneTo[lane]),
                       colors[lane]);
    }
  }
}

}  // namespace

// Two bands of eight grey steps, rising and falling, and the red, green,
// blue and grey ramps: 256 levels, or the 32 of the palette on palette
// displays.
void DrawRamps(HDC hdc, const Canvas& canvas) {
  DrawGreyBands(hdc, canvas);
  DrawColorRamps(hdc, canvas);
}
