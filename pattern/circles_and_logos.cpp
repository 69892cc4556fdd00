#include "res/resource.h"
#include "window/pattern_window.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kSilver = RGB(192, 192, 192);
const int kCornerCells = 3;
const int kMinimumDiscRadius = 75;
const int kCentreCirclePen = 5;
// -1/3 as a single-precision value, widened: the disc arithmetic depends on
// its exact value, which lies just beyond -1/3.
const double kMinusOneThird = static_cast<double>(-1.0f / 3.0f);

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
void DrawCornerCircles(const PatternWindow& w, HDC hdc) {
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  HBRUSH brush = CreateSolidBrush(kBlack);
  HGDIOBJ previousBrush = SelectObject(hdc, brush);

  const int boxWidth = kCornerCells * w.cellWidth;
  const int boxHeight = kCornerCells * w.cellHeight;
  const int left = w.marginLeft;
  const int top = w.marginTop;
  const int right = w.width - w.marginRight;
  const int bottom = w.height - w.marginBottom;
  Ellipse(hdc, left, top, left + boxWidth, top + boxHeight);
  Ellipse(hdc, left, bottom - boxHeight, left + boxWidth, bottom);
  Ellipse(hdc, right - boxWidth, top, right, top + boxHeight);
  Ellipse(hdc, right - boxWidth, bottom - boxHeight, right, bottom);

  SelectObject(hdc, previousPen);
  DeleteObject(pen);
  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
}

// A hollow circle spanning the grid on the short side; the grid stays
// visible inside it.
void DrawCentreCircle(const PatternWindow& w, HDC hdc) {
  LOGBRUSH hollow = {};
  hollow.lbStyle = BS_NULL;
  HBRUSH brush = CreateBrushIndirect(&hollow);
  HPEN pen = CreatePen(PS_SOLID, kCentreCirclePen, kWhite);
  HGDIOBJ previousBrush = SelectObject(hdc, brush);
  HGDIOBJ previousPen = SelectObject(hdc, pen);

  const int cells = w.landscape ? w.rows : w.columns;
  const int radiusX = (w.cellWidth * cells) / 2;
  const int radiusY = (w.cellHeight * cells) / 2;
  const int centreX = w.width / 2;
  const int centreY = w.height / 2;
  Ellipse(hdc, centreX - radiusX, centreY - radiusY, centreX + radiusX, centreY + radiusY);

  SelectObject(hdc, previousPen);
  DeleteObject(pen);
  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
}

// Silver discs carrying the logo: a large one in the centre and a small one
// in each corner circle.
void DrawLogoDiscs(const PatternWindow& w, HDC hdc) {
  HBRUSH brush = CreateSolidBrush(kSilver);
  HPEN pen = CreatePen(PS_SOLID, 1, kSilver);
  HGDIOBJ previousBrush = SelectObject(hdc, brush);
  HGDIOBJ previousPen = SelectObject(hdc, pen);

  const int centreX = w.width / 2;
  const int centreY = w.height / 2;
  const int discX = Larger(2 * w.cellWidth, kMinimumDiscRadius);
  const int discY = Larger(2 * w.cellHeight, kMinimumDiscRadius);
  Ellipse(hdc, centreX - discX, centreY - discY, centreX + discX, centreY + discY);
  {
    const Logo large(hdc, w.instance, IDB_LOGO_LARGE);
    large.CopyTo(hdc, centreX - large.Width() / 2, centreY - large.Height() / 2);
  }
  {
    const Logo small(hdc, w.instance, IDB_LOGO_SMALL);
    const int discWidth = SmallDiscSize(w.cellWidth, small.Width());
    const int discHeight = SmallDiscSize(w.cellHeight, small.Width());
    const int left = w.marginLeft + (kCornerCells * w.cellWidth) / 2;
    const int right = w.width - (kCornerCells * w.cellWidth) / 2 - w.marginRight;
    const int top = w.marginTop + (kCornerCells * w.cellHeight) / 2;
    const int bottom = w.height - (kCornerCells * w.cellHeight) / 2 - w.marginBottom;
    const POINT centres[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (const POINT& centre : centres) {
      // An odd size puts its extra pixel right of and below the centre.
      Ellipse(hdc, centre.x - discWidth / 2, centre.y - discHeight / 2,
              centre.x + discWidth / 2 + discWidth % 2, centre.y + discHeight / 2 + discHeight % 2);
      small.CopyTo(hdc, centre.x - small.Width() / 2, centre.y - small.Height() / 2);
    }
  }

  SelectObject(hdc, previousPen);
  DeleteObject(pen);
  SelectObject(hdc, previousBrush);
  DeleteObject(brush);
}

}  // namespace

void PatternWindow::DrawCirclesAndLogos(HDC hdc) {
  DrawCornerCircles(*this, hdc);
  DrawCentreCircle(*this, hdc);
  DrawLogoDiscs(*this, hdc);
}
