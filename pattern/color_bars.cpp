#include "pattern/bands.h"
#include "pattern/layout.h"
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

// Eight bars in the full colours, white first, centred along the grid next
// to the line field's far edge.
void DrawBars(const PatternWindow& w, HDC hdc) {
  const EightSteps steps = CentredEightSteps(w);
  int acrossFrom = 0;
  int acrossTo = 0;
  if (w.landscape) {
    acrossFrom = w.marginTop + (w.rows - 3) * w.cellHeight + 1;
    acrossTo = w.marginTop + (w.rows - 2) * w.cellHeight + 1;
  } else {
    acrossFrom = w.marginLeft + 2 * w.cellWidth + 1;
    acrossTo = w.marginLeft + 3 * w.cellWidth + 1;
  }
  for (int i = 0; i < 8; ++i) {
    FillWithNewBrush(hdc, AlongAcross(w, steps.edges[i], steps.edges[i + 1], acrossFrom, acrossTo),
                     kFullColors[i]);
  }
}

void DrawWedges(PatternWindow& w, HDC hdc) {
  if (w.landscape) {
    const int k = LineFieldIndex(w.rows);
    const int top = w.marginTop + (k - 1) * w.cellHeight;
    const int middle = top + w.cellHeight / 2;
    const int bottom = w.marginTop + k * w.cellHeight;
    const int left = w.marginLeft;
    const int right = w.marginLeft + (w.columns - 4) * w.cellWidth;
    const int gridRight = w.marginLeft + w.columns * w.cellWidth;
    w.DrawStepWedge(hdc, kFullColors, left, top, left + 4 * w.cellWidth, middle);
    w.DrawStepWedge(hdc, kFullColors, right, top, gridRight, middle);
    w.DrawStepWedge(hdc, kHalfColors, left, middle, left + 4 * w.cellWidth, bottom);
    w.DrawStepWedge(hdc, kHalfColors, right, middle, gridRight, bottom);
  } else {
    const int k = LineFieldIndex(w.columns);
    const int outer = w.width - (k - 1) * w.cellWidth - w.marginRight;
    const int middle = outer - w.cellWidth / 2;
    const int inner = w.marginLeft + (w.columns - k) * w.cellWidth;
    const int top = w.marginTop;
    const int lower = w.marginTop + (w.rows - 4) * w.cellHeight;
    const int gridBottom = w.marginTop + w.rows * w.cellHeight;
    w.DrawStepWedge(hdc, kFullColors, middle, top, outer, top + 4 * w.cellHeight);
    w.DrawStepWedge(hdc, kFullColors, middle, lower, outer, gridBottom);
    w.DrawStepWedge(hdc, kHalfColors, inner, top, middle, top + 4 * w.cellHeight);
    w.DrawStepWedge(hdc, kHalfColors, inner, lower, middle, gridBottom);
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
