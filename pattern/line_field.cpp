#include "pattern/colors.h"
#include "pattern/gdi_tools.h"
#include "pattern/geometry.h"
#include "pattern/pattern.h"

// A band of alternating one-pixel white and black lines in a white outline,
// across the whole canvas: vertical lines in landscape, horizontal ones in
// portrait. It shows whether the panel resolves single pixels.
void DrawLineField(HDC hdc, const Canvas& canvas) {
  const SelectedTool pen(hdc, CreatePen(PS_SOLID, 1, kWhite));
  const SelectedTool brush(hdc, CreateSolidBrush(kBlack));

  const RECT box = LineFieldBox(canvas);
  Rectangle(hdc, box.left, box.top, box.right, box.bottom);
  if (canvas.landscape) {
    // Each line runs up from the bottom outline and stops short of the top
    // one, which is white already.
    for (int x = 0; x < canvas.width; x += 2) {
      MoveToEx(hdc, x, box.bottom - 1, nullptr);
      LineTo(hdc, x, box.top);
    }
  } else {
    for (int y = 0; y < canvas.height; y += 2) {
      MoveToEx(hdc, box.left, y, nullptr);
      LineTo(hdc, box.right - 1, y);
    }
  }
}
