#include "pattern/bands.h"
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

// A band of eight grey steps across [acrossFrom, acrossTo). The first step
// starts one pixel in, leaving the grid line at the band's start free.
void DrawGreyBand(const PatternWindow& w, HDC hdc, int acrossFrom, int acrossTo, bool rising) {
  const EightSteps steps = CentredEightSteps(w);
  for (int i = 0; i < 8; ++i) {
    const int from = steps.edges[i] + (i == 0 ? 1 : 0);
    const int level = GreyStepLevel(rising ? i : 7 - i);
    FillWithNewBrush(hdc, AlongAcross(w, from, steps.edges[i + 1], acrossFrom, acrossTo), Grey(level));
  }
}

void DrawGreyBands(const PatternWindow& w, HDC hdc) {
  if (w.landscape) {
    const int risingRow = w.rows - 2;
    const int fallingRow = w.rows >= 14 ? 2 : 1;
    DrawGreyBand(w, hdc, w.marginTop + risingRow * w.cellHeight + 1,
                 w.marginTop + (risingRow + 1) * w.cellHeight, true);
    DrawGreyBand(w, hdc, w.marginTop + fallingRow * w.cellHeight + 1,
                 w.marginTop + (fallingRow + 1) * w.cellHeight, false);
  } else {
    const int risingColumn = 1;
    const int fallingColumn = w.columns >= 14 ? w.columns - 3 : w.columns - 2;
    DrawGreyBand(w, hdc, w.marginLeft + risingColumn * w.cellWidth + 1,
                 w.marginLeft + (risingColumn + 1) * w.cellWidth, true);
    DrawGreyBand(w, hdc, w.marginLeft + fallingColumn * w.cellWidth + 1,
                 w.marginLeft + (fallingColumn + 1) * w.cellWidth, false);
  }
}

// Where each ramp lies across: half a cell each, red, green, blue and grey,
// over two grid cells whose outer grid lines stay free.
struct RampLanes {
  int from[4];
  int to[4];
};

RampLanes Lanes(const PatternWindow& w) {
  const int cellsAcross = w.landscape ? w.rows : w.columns;
  const int firstCell = cellsAcross >= 14 ? 3 : 2;
  RampLanes lanes;
  if (w.landscape) {
    const int y = w.marginTop + firstCell * w.cellHeight;
    const int half = w.cellHeight / 2;
    const int threeHalves = (3 * w.cellHeight) / 2;
    const int edges[5] = {y + 1, y + half, y + w.cellHeight, y + threeHalves, y + 2 * w.cellHeight};
    for (int lane = 0; lane < 4; ++lane) {
      lanes.from[lane] = edges[lane];
      lanes.to[lane] = edges[lane + 1];
    }
  } else {
    // Turned clockwise, the red lane lies against the right-hand grid line.
    const int x = w.width - w.marginRight - firstCell * w.cellWidth;
    const int half = w.cellWidth / 2;
    const int threeHalves = (3 * w.cellWidth) / 2;
    const int edges[5] = {x, x - half, x - w.cellWidth, x - threeHalves, x - 2 * w.cellWidth + 1};
    for (int lane = 0; lane < 4; ++lane) {
      lanes.from[lane] = edges[lane + 1];
      lanes.to[lane] = edges[lane];
    }
  }
  return lanes;
}

void DrawColorRamps(const PatternWindow& w, HDC hdc) {
  const int levels = w.bitsPerPixel <= kPaletteDepthLimit ? kPaletteLevels : kTrueColorLevels;
  const AlongAxis axis = Along(w);
  const int base = axis.origin + 4 * axis.cell + 1;
  const int span = (axis.cells - 8) * axis.cell - 1;
  const RampLanes lanes = Lanes(w);
  // Step k runs from k * span / levels to (k + 1) * span / levels, rounded
  // half up; with fewer pixels than levels some steps are empty.
  int stepFrom = base;
  for (int k = 0; k < levels; ++k) {
    const int stepTo = base + (2 * (k + 1) * span + levels) / (2 * levels);
    const int v = RampLevel(k, levels);
    const COLORREF colors[4] = {kPaletteRgb | RGB(v, 0, 0), kPaletteRgb | RGB(0, v, 0),
                                kPaletteRgb | RGB(0, 0, v), Grey(v)};
    for (int lane = 0; lane < 4; ++lane) {
      FillWithNewBrush(hdc, AlongAcross(w, stepFrom, stepTo, lanes.from[lane], lanes.to[lane]), colors[lane]);
    }
    stepFrom = stepTo;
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
