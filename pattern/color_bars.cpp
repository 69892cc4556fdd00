#include "pattern/geometry.h"
#include "window/pattern_window.h"

namespace {

// Full-intensity colours in falling luminance, and at the same index each
// one's half-intensity counterpart. All are static colours of a palette
// display, so none is dithered.
const COLORREF kFullColors[8] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                                 RGB(255, 0, 255),   RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 0, 0)};
const COLORREF kHalfColors[8] = {RGB(192, 192, 192), RGB(128, 128, 0), RGB(0, 128, 128), RGB(0, 128, 0),
                                 RGB(128, 0, 128),   RGB(128, 0, 0),   RGB(0, 0, 128),   RGB(128, 128, 128)};
const COLORREF kWhite = RGB(255, 255, 255);

// Eight bars in the full colours, white first.
void DrawBars(const PatternWindow& w, HDC hdc) {
  for (int i = 0; i < 8; ++i) FillWithNewBrush(hdc, ColorBarBox(w, i), kFullColors[i]);
}

void DrawWedges(PatternWindow& w, HDC hdc) {
  WedgeOutline wedges[4];
  StepWedgeOutlines(w, wedges);
  for (int i = 0; i < 4; ++i) {
    const WedgeOutline& wedge = wedges[i];
    w.DrawStepWedge(hdc, i < 2 ? kFullColors : kHalfColors, wedge.left, wedge.top, wedge.right, wedge.bottom);
  }
}

}  // namespace

// The colour bars, and the four step wedges against the line field.
void PatternWindow::DrawColorBars(HDC hdc) {
  DrawBars(*this, hdc);
  DrawWedges(*this, hdc);
}

// Eight half-cell fields in the colours taken backwards, each outlined in
// white; neighbouring fields share their outline. The edges given are the
// outline lines themselves, so the far ones are passed one pixel further
// out to a Rectangle, which leaves out its right and bottom edges.
void PatternWindow::DrawStepWedge(HDC hdc, const COLORREF* colors, int left, int top, int right, int bottom) {
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  for (int i = 0; i < 8; ++i) {
    HBRUSH brush = CreateSolidBrush(colors[7 - i]);
    HGDIOBJ previousBrush = SelectObject(hdc, brush);
    if (landscape) {
      Rectangle(hdc, left + (i * cellWidth) / 2, top, left + ((i + 1) * cellWidth) / 2 + 1, bottom + 1);
    } else {
      Rectangle(hdc, left, top + (i * cellHeight) / 2, right + 1, top + ((i + 1) * cellHeight) / 2 + 1);
    }
    SelectObject(hdc, previousBrush);
    DeleteObject(brush);
  }
  SelectObject(hdc, previousPen);
  DeleteObject(pen);
}
