/*
 * Keeps the pattern in a memory DC as wide and high as the window and serves paints from it. A
 * non-null memDC marks a finished canvas, so a failed build resets it and the next paint tries
 * again. ReleaseCanvas undoes the selections before freeing the objects.
 */
#include "window/pattern_window.h"

namespace {

const int kPaletteDepthLimit = 8;

}  // namespace

// The pattern is drawn once, into the canvas, at the first paint that can
// build one; every paint then only copies it.
void PatternWindow::Paint(HDC paintDC) {
  if (memDC == nullptr) {
    BuildCanvas(paintDC);
    if (memDC == nullptr) {
      return;
    }
  } else if (palette != nullptr) {
    // Realizing again maps the ramp colours anew, since other programs may have changed the system
    // palette since the last paint.
    SelectRampPalette(paintDC);
  }
  CopyCanvas(paintDC);
}

void PatternWindow::BuildCanvas(HDC paintDC) {
  // A square counts as landscape: 1024 x 1024 gives 1.
  landscape = width >= height ? 1 : 0;
  ComputeLayout();
  bitsPerPixel = GetDeviceCaps(paintDC, BITSPIXEL);

  memDC = CreateCompatibleDC(paintDC);
  if (memDC == nullptr) {
    return;
  }
  // Made from paintDC because a new memory DC holds a monochrome bitmap, and one compatible with
  // that would lose the colours.
  canvasBitmap = CreateCompatibleBitmap(paintDC, width, height);
  if (canvasBitmap == nullptr) {
    DeleteDC(memDC);
    memDC = nullptr;
    return;
  }
  oldBitmap = SelectObject(memDC, canvasBitmap);

  // A depth of 8 gets the palette, 16 does not. It must be in memDC before DrawPattern runs; if
  // creating it fails, the pattern is drawn without it.
  if (bitsPerPixel <= kPaletteDepthLimit) {
    palette = CreateRampPalette();
    if (palette != nullptr) {
      SelectPalette(paintDC, palette, FALSE);
      RealizePalette(paintDC);
      oldPalette = SelectPalette(memDC, palette, FALSE);
      RealizePalette(memDC);
    }
  }
  DrawPattern(memDC);
}

void PatternWindow::DrawPattern(HDC hdc) {
  if (columns == 0) {
    DrawBlankCanvas(hdc);
    return;
  }
  DrawFrame(hdc);
  DrawGrid(hdc);
  DrawCirclesAndLogos(hdc);
  DrawLineField(hdc);
  DrawRamps(hdc);
  DrawColorBars(hdc);
}

// A canvas too small for a grid stays plain black.
void PatternWindow::DrawBlankCanvas(HDC hdc) {
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const RECT whole = {0, 0, width, height};
  FillRect(hdc, &whole, black);
  DeleteObject(black);
}

void PatternWindow::SelectRampPalette(HDC paintDC) {
  SelectPalette(paintDC, palette, FALSE);
  RealizePalette(paintDC);
  SelectPalette(memDC, palette, FALSE);
  RealizePalette(memDC);
}

void PatternWindow::CopyCanvas(HDC paintDC) {
  BitBlt(paintDC, 0, 0, width, height, memDC, 0, 0, SRCCOPY);
}

void PatternWindow::ReleaseCanvas() {
  // The palette leaves memDC while that DC still exists.
  if (palette != nullptr) {
    SelectPalette(memDC, oldPalette, FALSE);
    DeleteObject(palette);
    palette = nullptr;
  }
  // GDI will not delete a bitmap that is selected into a DC, so the old one goes back first.
  if (memDC != nullptr) {
    SelectObject(memDC, oldBitmap);
    DeleteDC(memDC);
    memDC = nullptr;
    DeleteObject(canvasBitmap);
  }
}
