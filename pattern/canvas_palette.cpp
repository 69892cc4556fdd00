#include "pattern/colors.h"
#include "pattern/pattern.h"

CanvasPalette DrawPatternOnCanvas(HDC screen, HDC canvasDC, const Canvas& canvas) {
  CanvasPalette palette = {nullptr, nullptr};
  if (UsesPalette(canvas.bitsPerPixel)) {
    palette.ramps = CreateRampPalette();
    if (palette.ramps != nullptr) {
      if (screen != nullptr) {
        SelectPalette(screen, palette.ramps, FALSE);
        RealizePalette(screen);
      }
      palette.initial = SelectPalette(canvasDC, palette.ramps, FALSE);
      RealizePalette(canvasDC);
    }
  }
  DrawPattern(canvasDC, canvas);
  return palette;
}

void ReleaseCanvasPalette(HDC canvasDC, CanvasPalette* palette) {
  if (palette->ramps == nullptr) return;
  SelectPalette(canvasDC, palette->initial, FALSE);
  DeleteObject(palette->ramps);
  palette->ramps = nullptr;
  palette->initial = nullptr;
}
