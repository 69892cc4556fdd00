#include "pattern/colors.h"
#include "pattern/gdi_tools.h"
#include "pattern/pattern.h"

namespace {

const int kFramePenWidth = 10;

}  // namespace

// Fills the canvas black and draws the white frame. The 10-pixel pen is
// centred on the rectangle's outline, so its outer half falls off the canvas.
void DrawFrame(HDC hdc, const Canvas& canvas) {
  const SelectedTool framePen(hdc, CreatePen(PS_SOLID, kFramePenWidth, kWhite));
  const SelectedTool background(hdc, CreateSolidBrush(kBlack));
  Rectangle(hdc, 0, 0, canvas.width, canvas.height);
}

// One-pixel grid lines across the whole canvas, margins and frame included.
// LineTo leaves out its end point, so each line stops at the canvas edge.
void DrawGrid(HDC hdc, const Canvas& canvas) {
  const SelectedTool gridPen(hdc, CreatePen(PS_SOLID, 1, kWhite));
  for (int x = canvas.grid.marginLeft; x < canvas.width; x += canvas.grid.cellWidth) {
    MoveToEx(hdc, x, 0, nullptr);
    LineTo(hdc, x, canvas.height);
  }
  for (int y = canvas.grid.marginTop; y < canvas.height; y += canvas.grid.cellHeight) {
    MoveToEx(hdc, 0, y, nullptr);
    LineTo(hdc, canvas.width, y);
  }
}
