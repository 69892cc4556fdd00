#include "window/pattern_window.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const int kFramePenWidth = 10;

}  // namespace

// Fills the canvas black and draws the white frame. The 10-pixel pen is
// centred on the rectangle's outline, so its outer half falls off the canvas.
void PatternWindow::DrawFrame(HDC hdc) {
  HPEN framePen = CreatePen(PS_SOLID, kFramePenWidth, kWhite);
  HGDIOBJ previousPen = SelectObject(hdc, framePen);
  HBRUSH background = CreateSolidBrush(kBlack);
  HGDIOBJ previousBrush = SelectObject(hdc, background);

  Rectangle(hdc, 0, 0, width, height);

  SelectObject(hdc, previousBrush);
  DeleteObject(background);
  SelectObject(hdc, previousPen);
  DeleteObject(framePen);
}

// One-pixel grid lines across the whole canvas, margins and frame included.
// LineTo leaves out its end point, so each line stops at the canvas edge.
void PatternWindow::DrawGrid(HDC hdc) {
  HPEN gridPen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ previousPen = SelectObject(hdc, gridPen);

  for (int x = marginLeft; x < width; x += cellWidth) {
    MoveToEx(hdc, x, 0, nullptr);
    LineTo(hdc, x, height);
  }
  for (int y = marginTop; y < height; y += cellHeight) {
    MoveToEx(hdc, 0, y, nullptr);
    LineTo(hdc, width, y);
  }

  SelectObject(hdc, previousPen);
  DeleteObject(gridPen);
}
