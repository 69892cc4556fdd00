/*
 * Holds the ordered table of drawing steps and runs it over a canvas.
 */
#include "pattern/pattern.h"

#include "pattern/colors.h"
#include "pattern/gdi_tools.h"

// DrawFrame has to come first: its rectangle fills the whole canvas black.
const NamedStep kDrawingSteps[] = {
    {"DrawFrame", DrawFrame},         {"DrawGrid", DrawGrid},   {"DrawCirclesAndLogos", DrawCirclesAndLogos},
    {"DrawLineField", DrawLineField}, {"DrawRamps", DrawRamps}, {"DrawColorBars", DrawColorBars},
};
const int kDrawingStepCount = sizeof(kDrawingSteps) / sizeof(kDrawingSteps[0]);

void DrawPattern(HDC hdc, const Canvas& canvas) {
  // With an all-zero layout DrawGrid would advance by 0 and never end.
  if (!HasGrid(canvas)) {
    const RECT whole = {0, 0, canvas.width, canvas.height};
    FillWithNewBrush(hdc, whole, kBlack);
    return;
  }
  for (int i = 0; i < kDrawingStepCount; ++i) {
    kDrawingSteps[i].draw(hdc, canvas);
  }
}
