// The ellipses the probe draws under Wine and the host tool draws with the
// host GDI, laid out page by page on a 1920x1080 screen. Both programs take
// their list from here, so a page means the same pixels on both sides.
#ifndef PELCOR_ELLIPSE_PROBE_CASES_H
#define PELCOR_ELLIPSE_PROBE_CASES_H

#include <windows.h>

#include <vector>

namespace probe {

const int kScreenWidth = 1920;
const int kScreenHeight = 1080;

// Colours as COLORREF values (0x00BBGGRR).
const unsigned kBackground = 0x00600000;  // dark navy, so a black fill shows
const unsigned kWhite = 0x00FFFFFF;
const unsigned kBlack = 0x00000000;
const unsigned kSilver = 0x00C0C0C0;
const int kNoBrush = -1;  // a BS_NULL brush

struct Case {
  int left, top, right, bottom;
  int penWidth;  // 0 for a PS_NULL pen
  unsigned penColor;
  long brushColor;  // kNoBrush or a COLORREF
};

struct Style {
  int penWidth;
  unsigned penColor;
  long brushColor;
};

// Shelf packing of boxes of the given sizes, each with room for its pen.
class Packer {
 public:
  explicit Packer(std::vector<Case>& out) : out_(out) {}
  void Add(int width, int height, const Style& style) {
    const int margin = style.penWidth + 4;
    const int cellWidth = width + 2 * margin;
    const int cellHeight = height + 2 * margin;
    if (x_ + cellWidth > kScreenWidth) {
      x_ = 0;
      y_ += shelf_;
      shelf_ = 0;
    }
    if (cellHeight > shelf_) shelf_ = cellHeight;
    const int left = x_ + margin;
    const int top = y_ + margin;
    out_.push_back({left, top, left + width, top + height, style.penWidth, style.penColor, style.brushColor});
    x_ += cellWidth;
  }
  bool Fits() const { return y_ + shelf_ <= kScreenHeight; }

 private:
  std::vector<Case>& out_;
  int x_ = 0;
  int y_ = 0;
  int shelf_ = 0;
};

inline std::vector<Case> Page(int page) {
  std::vector<Case> cases;
  Packer packer(cases);
  const Style thinFilled = {1, kWhite, kBlack};
  const Style thinHollow = {1, kWhite, kNoBrush};
  const Style silverDisc = {1, kSilver, kSilver};
  const Style wideHollow = {5, kWhite, kNoBrush};
  const Style wideFilled = {5, kWhite, kBlack};
  const Style mediumHollow = {3, kWhite, kNoBrush};
  const Style evenHollow = {4, kWhite, kNoBrush};
  const Style twoHollow = {2, kWhite, kNoBrush};
  switch (page) {
    case 0:  // every small box, 1 to 16 pixels a side
      // Wine 8 draws stray lines across the screen when it fills a box one
      // pixel wide or high, or a narrow tall one whose outline misses the
      // top row: those are left out.
      for (const Style& style : {thinHollow, thinFilled}) {
        for (int h = 1; h <= 16; ++h) {
          for (int w = 1; w <= 16; ++w) {
            if (style.brushColor != kNoBrush && (w == 1 || h == 1 || (w <= 4 && h >= 8))) continue;
            packer.Add(w, h, style);
          }
        }
      }
      break;
    case 1:  // small boxes with wide pens
      for (const Style& style : {wideHollow, mediumHollow, evenHollow, twoHollow}) {
        for (int h = 1; h <= 12; ++h) {
          for (int w = 1; w <= 12; ++w) packer.Add(w, h, style);
        }
      }
      break;
    case 2:  // squares and near squares from 17 to 60
      for (int s = 17; s <= 60; ++s) packer.Add(s, s, thinHollow);
      for (int s = 17; s <= 60; s += 3) packer.Add(s, s + 5, thinHollow);
      for (int s = 17; s <= 60; s += 3) packer.Add(s + 7, s, thinHollow);
      for (int s = 17; s <= 60; s += 4) packer.Add(s, s, wideHollow);
      break;
    case 3:  // the program's corner circles and silver discs
      for (int s : {192, 180, 144, 60, 61}) packer.Add(s, s, thinFilled);
      packer.Add(135, 129, thinFilled);
      for (int s : {256, 240, 150, 108, 104, 77}) packer.Add(s, s, silverDisc);
      packer.Add(89, 87, silverDisc);
      packer.Add(180, 172, silverDisc);
      break;
    case 4:  // medium boxes with the wide pen
      for (int s : {256, 241, 150, 77}) packer.Add(s, s, wideHollow);
      packer.Add(135, 129, wideHollow);
      packer.Add(300, 200, wideHollow);
      packer.Add(201, 330, wideHollow);
      packer.Add(400, 100, thinHollow);
      packer.Add(101, 400, thinHollow);
      break;
    // The big hollow circles, one a page, some crossing the screen's edge.
    case 5:
      cases.push_back({128, 0, 896, 768, 5, kWhite, kNoBrush});
      break;
    case 6:
      cases.push_back({420, 0, 1500, 1080, 5, kWhite, kNoBrush});
      break;
    case 7:
      cases.push_back({0, 420, 1080, 1500, 5, kWhite, kNoBrush});
      break;
    case 8:
      cases.push_back({215, 3, 809, 597, 5, kWhite, kNoBrush});
      break;
    case 9:
      cases.push_back({0, 3, 810, 777, 5, kWhite, kNoBrush});
      break;
    case 10:
      cases.push_back({-300, -200, 1000, 900, 1, kWhite, kNoBrush});
      break;
    case 11:
      cases.push_back({421, 1, 1500, 1080, 1, kWhite, kBlack});
      break;
    case 12:  // filled with a wide pen; the smallest of these upset Wine's fill
      for (int h = 8; h <= 20; h += 3) {
        for (int w = 8; w <= 20; ++w) packer.Add(w, h, wideFilled);
      }
      packer.Add(135, 129, wideFilled);
      packer.Add(100, 100, {0, kWhite, kBlack});
      packer.Add(135, 129, {0, kWhite, kSilver});
      break;
    case 13:  // tall narrow boxes and their transposes
      for (int h : {40, 80, 130, 190}) {
        for (int w : {3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16}) packer.Add(w, h, thinHollow);
      }
      for (int w : {40, 80, 130, 190}) {
        for (int h : {3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16}) packer.Add(w, h, thinHollow);
      }
      break;
    default:
      break;
  }
  return cases;
}

const int kPages = 14;

// Paints the background and the page's ellipses.
inline void DrawPage(HDC hdc, int page) {
  RECT screen = {0, 0, kScreenWidth, kScreenHeight};
  HBRUSH background = CreateSolidBrush(kBackground);
  FillRect(hdc, &screen, background);
  DeleteObject(background);
  for (const Case& c : Page(page)) {
    HPEN pen = CreatePen(c.penWidth > 0 ? PS_SOLID : PS_NULL, c.penWidth, c.penColor);
    HBRUSH brush;
    if (c.brushColor == kNoBrush) {
      LOGBRUSH hollow = {BS_NULL, 0, 0};
      brush = CreateBrushIndirect(&hollow);
    } else {
      brush = CreateSolidBrush(static_cast<COLORREF>(c.brushColor));
    }
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    Ellipse(hdc, c.left, c.top, c.right, c.bottom);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

}  // namespace probe

#endif
