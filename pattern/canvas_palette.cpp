/*
 * Draws the pattern with the ramp palette realized beforehand where the depth calls for one; the
 * returned handles go to ReleaseCanvasPalette afterwards.
 */
#include "pattern/colors.h"
#include "pattern/pattern.h"

HPALETTE RealizeCanvasPalette(HDC screen, HDC canvasDC, HPALETTE ramps) {
  if (screen != nullptr) {
    SelectPalette(screen, ramps, FALSE);
    RealizePalette(screen);
  }
  HPALETTE previous = SelectPalette(canvasDC, ramps, FALSE);
  RealizePalette(canvasDC);
  return previous;
}

CanvasPalette DrawPatternOnCanvas(HDC screen, HDC canvasDC, const Canvas& canvas) {
  CanvasPalette palette = {nullptr, nullptr};
  if (UsesPalette(canvas.bitsPerPixel)) {
    palette.ramps = CreateRampPalette();
    // If creation fails, the pattern is still drawn, with both handles null.
    if (palette.ramps != nullptr) palette.initial = RealizeCanvasPalette(screen, canvasDC, palette.ramps);
  }
  DrawPattern(canvasDC, canvas);
  return palette;
}

void ReleaseCanvasPalette(HDC canvasDC, CanvasPalette* palette) {
  // Null means no palette was made or it is already released, so a repeated call does nothing.
  if (palette->ramps == nullptr) return;
  SelectPalette(canvasDC, palette->initial, FALSE);
  DeleteObject(palette->ramps);
  palette->ramps = nullptr;
  palette->initial = nullptr;
}
