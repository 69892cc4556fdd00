#include "pattern/geometry.h"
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

  const RECT box = LineFieldBox(*this);
  Rectangle(hdc, box.left, box.top, box.right, box.bottom);
  if (landscape) {
    // Each line runs up from the bottom outline and stops short of the top
    // one, which is white already.
    for (int x = 0; x < width; x += 2) {
      MoveToEx(hdc, x, box.bottom - 1, nullptr);
      LineTo(hdc, x, box.top);
    }
  } else {
    for (int y = 0; y < height; y += 2) {
      MoveToEx(hdc, box.left, y, nullptr);
      LineTo(hdc, box.right - 1, y);
    }
  }

  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
  SelectObject(hdc, previousPen);
  DeleteObject(pen);
}
