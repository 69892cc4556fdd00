#include "pattern/layout.h"
#include "window/pattern_window.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

}  // namespace

// A band of alternating one-pixel white and black lines in a white outline,
// across the whole canvas: vertical lines in landscape, horizontal ones in
// portrait. It shows whether the panel resolves single pixels.
void PatternWindow::DrawLineField(HDC hdc) {
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  HBRUSH brush = CreateSolidBrush(kBlack);
  HGDIOBJ previousBrush = SelectObject(hdc, brush);

  if (landscape) {
    const int top = marginTop + LineFieldIndex(rows) * cellHeight;
    const int bottom = height - 3 * cellHeight - marginBottom;
    Rectangle(hdc, 0, top, width, bottom + 1);
    // Each line stops short of the top outline, which is white already.
    for (int x = 0; x < width; x += 2) {
      MoveToEx(hdc, x, bottom, nullptr);
      LineTo(hdc, x, top);
    }
  } else {
    const int left = marginLeft + 3 * cellWidth;
    const int right = width - LineFieldIndex(columns) * cellWidth - marginRight;
    Rectangle(hdc, left, 0, right + 1, height);
    for (int y = 0; y < height; y += 2) {
      MoveToEx(hdc, left, y, nullptr);
      LineTo(hdc, right, y);
    }
  }

  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
  SelectObject(hdc, previousPen);
  DeleteObject(pen);
}
