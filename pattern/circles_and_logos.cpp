#include "pattern/colors.h"
#include "pattern/gdi_tools.h"
#include "pattern/pattern.h"
#include "res/resource.h"

namespace {

const int kCornerCells = 3;
const int kMinimumDiscRadius = 75;
const int kCentreCirclePen = 5;
// -1/3 rounded to single precision, widened: the disc arithmetic depends on
// its exact value, which lies just beyond -1/3. Written out in full, since a
// compiler that keeps excess precision (x87) may fold -1.0f / 3.0f to the
// double -1/3 instead; every float is exact as a double, so this is the same
// number on every compiler and FPU mode.
const double kMinusOneThird = -0.3333333432674407958984375;

int Larger(int a, int b) {
  return a > b ? a : b;
}

// A logo bitmap selected into a memory DC of its own, for copying. A logo
// that cannot be loaded has size 0 and copies nothing.
class Logo {
 public:
  Logo(HDC target, HINSTANCE instance, int id)
      : dc_(nullptr), bitmap_(nullptr), initialBitmap_(nullptr), size_() {
    dc_ = CreateCompatibleDC(target);
    bitmap_ = LoadBitmapA(instance, MAKEINTRESOURCEA(id));
    if (dc_ != nullptr && bitmap_ != nullptr) {
      initialBitmap_ = SelectObject(dc_, bitmap_);
    }
    if (bitmap_ != nullptr) {
      GetObjectA(bitmap_, sizeof(size_), &size_);
    }
  }
  ~Logo() {
    if (initialBitmap_ != nullptr) SelectObject(dc_, initialBitmap_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  Logo(const Logo&) = delete;
  Logo& operator=(const Logo&) = delete;

  int Width() const { return size_.bmWidth; }
  int Height() const { return size_.bmHeight; }
  void CopyTo(HDC target, int left, int top) const {
    if (initialBitmap_ != nullptr) {
      BitBlt(target, left, top, size_.bmWidth, size_.bmHeight, dc_, 0, 0, SRCCOPY);
    }
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ initialBitmap_;
  BITMAP size_;
};

// The small discs grow with the cell by a third of what three cells exceed
// the small logo's width; both their sides are built on that width.
int SmallDiscSize(int cell, int logoWidth) {
  return logoWidth - static_cast<int>(static_cast<double>(kCornerCells * cell - logoWidth) * kMinusOneThird);
}

// Black circles three cells across in the corners of the grid; their fill
// hides the grid lines inside them.
void DrawCornerCircles(HDC hdc, const Canvas& c) {
  const SelectedTool pen(hdc, CreatePen(PS_SOLID, 1, kWhite));
  const SelectedTool brush(hdc, CreateSolidBrush(kBlack));

  const int boxWidth = kCornerCells * c.grid.cellWidth;
  const int boxHeight = kCornerCells * c.grid.cellHeight;
  const int left = c.grid.marginLeft;
  const int top = c.grid.marginTop;
  const int right = c.width - c.grid.marginRight;
  const int bottom = c.height - c.grid.marginBottom;
  Ellipse(hdc, left, top, left + boxWidth, top + boxHeight);
  Ellipse(hdc, left, bottom - boxHeight, left + boxWidth, bottom);
  Ellipse(hdc, right - boxWidth, top, right, top + boxHeight);
  Ellipse(hdc, right - boxWidth, bottom - boxHeight, right, bottom);
}

// A hollow circle spanning the grid on the short side; the grid stays
// visible inside it.
void DrawCentreCircle(HDC hdc, const Canvas& c) {
  const SelectedTool brush(hdc, CreateHollowBrush());
  const SelectedTool pen(hdc, CreatePen(PS_SOLID, kCentreCirclePen, kWhite));

  const int cells = c.landscape ? c.grid.rows : c.grid.columns;
  const int radiusX = (c.grid.cellWidth * cells) / 2;
  const int radiusY = (c.grid.cellHeight * cells) / 2;
  const int centreX = c.width / 2;
  const int centreY = c.height / 2;
  Ellipse(hdc, centreX - radiusX, centreY - radiusY, centreX + radiusX, centreY + radiusY);
}

// Silver discs carrying the logo: a large one in the centre and a small one
// in each corner circle.
void DrawLogoDiscs(HDC hdc, const Canvas& c) {
  const SelectedTool brush(hdc, CreateSolidBrush(kSilver));
  const SelectedTool pen(hdc, CreatePen(PS_SOLID, 1, kSilver));

  const int centreX = c.width / 2;
  const int centreY = c.height / 2;
  const int discX = Larger(2 * c.grid.cellWidth, kMinimumDiscRadius);
  const int discY = Larger(2 * c.grid.cellHeight, kMinimumDiscRadius);
  Ellipse(hdc, centreX - discX, centreY - discY, centreX + discX, centreY + discY);
  {
    const Logo large(hdc, c.resources, IDB_LOGO_LARGE);
    large.CopyTo(hdc, centreX - large.Width() / 2, centreY - large.Height() / 2);
  }
  {
    const Logo small(hdc, c.resources, IDB_LOGO_SMALL);
    const int discWidth = SmallDiscSize(c.grid.cellWidth, small.Width());
    const int discHeight = SmallDiscSize(c.grid.cellHeight, small.Width());
    const int left = c.grid.marginLeft + (kCornerCells * c.grid.cellWidth) / 2;
    const int right = c.width - (kCornerCells * c.grid.cellWidth) / 2 - c.grid.marginRight;
    const int top = c.grid.marginTop + (kCornerCells * c.grid.cellHeight) / 2;
    const int bottom = c.height - (kCornerCells * c.grid.cellHeight) / 2 - c.grid.marginBottom;
    const POINT centres[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (const POINT& centre : centres) {
      // An odd size puts its extra pixel right of and below the centre.
      Ellipse(hdc, centre.x - discWidth / 2, centre.y - discHeight / 2,
              centre.x + discWidth / 2 + discWidth % 2, centre.y + discHeight / 2 + discHeight % 2);
      small.CopyTo(hdc, centre.x - small.Width() / 2, centre.y - small.Height() / 2);
    }
  }
}

}  // namespace

void DrawCirclesAndLogos(HDC hdc, const Canvas& canvas) {
  DrawCornerCircles(hdc, canvas);
  DrawCentreCircle(hdc, canvas);
  DrawLogoDiscs(hdc, canvas);
}
