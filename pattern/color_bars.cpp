#include "pattern/colors.h"
#include "pattern/gdi_tools.h"
#include "pattern/geometry.h"
#include "pattern/pattern.h"

namespace {

// Eight bars in the full colours, white first.
void DrawBars(HDC hdc, const Canvas& canvas) {
  for (int i = 0; i < 8; ++i) FillWithNewBrush(hdc, ColorBarBox(canvas, i), kFullColors[i]);
}

// Eight half-cell fields in the colours taken backwards, each outlined in
// white; neighbouring fields share their outline. The edges given are the
// outline lines themselves, so the far ones are passed one pixel further
// out to a Rectangle, which leaves out its right and bottom edges.
void DrawStepWedge(HDC hdc, const Canvas& canvas, const COLORREF* colors, const WedgeOutline& wedge) {
  const SelectedTool pen(hdc, CreatePen(PS_SOLID, 1, kWhite));
  const int cellWidth = canvas.grid.cellWidth;
  const int cellHeight = canvas.grid.cellHeight;
  for (int i = 0; i < 8; ++i) {
    const SelectedTool brush(hdc, CreateSolidBrush(colors[7 - i]));
    if (canvas.landscape) {
      Rectangle(hdc, wedge.left + (i * cellWidth) / 2, wedge.top, wedge.left + ((i + 1) * cellWidth) / 2 + 1,
                wedge.bottom + 1);
    } else {
      Rectangle(hdc, wedge.left, wedge.top + (i * cellHeight) / 2, wedge.right + 1,
                wedge.top + ((i + 1) * cellHeight) / 2 + 1);
    }
  }
}

void DrawWedges(HDC hdc, const Canvas& canvas) {
  WedgeOutline wedges[4];
  StepWedgeOutlines(canvas, wedges);
  for (int i = 0; i < 4; ++i) {
    DrawStepWedge(hdc, canvas, i < 2 ? kFullColors : kHalfColors, wedges[i]);
  }
}

}  // namespace

// The colour bars, and the four step wedges against the line field.
void DrawColorBars(HDC hdc, const Canvas& canvas) {
  DrawBars(hdc, canvas);
  DrawWedges(hdc, canvas);
}
