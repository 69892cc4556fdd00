// A canvas's ways of keeping its pixels: in the caller's own order, and
// with its columns stored a row at a time. Each gives the same picture as
// a plain canvas drawn with the same calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "softgdi/softgdi.h"

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 48;

// Lines, boxes, an ellipse and a blit drawn over one another, in an order
// where each covers some of what came before: columns (lines one pixel and
// three pixels wide, tall enough to wait), a box across them, more columns,
// and an ellipse, then a blit from a bitmap of its own.
void DrawOverlapping(HDC dc) {
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const RECT all = {0, 0, kWidth, kHeight};
  FillRect(dc, &all, black);
  HPEN thin = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(10, 200, 30));
  HGDIOBJ pen = SelectObject(dc, thin);
  for (int x = 1; x < kWidth; x += 2) {
    MoveToEx(dc, x, 2, nullptr);
    LineTo(dc, x, kHeight - 2);
  }
  HBRUSH red = CreateSolidBrush(RGB(200, 20, 10));
  const RECT band = {0, 10, kWidth, 20};
  FillRect(dc, &band, red);
  SelectObject(dc, wide);
  for (int x = 4; x < kWidth; x += 9) {
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, kHeight);
  }
  SelectObject(dc, thin);
  HGDIOBJ brush = SelectObject(dc, red);
  Ellipse(dc, 5, 25, 30, 45);
  HDC source = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 6, 6);
  HGDIOBJ previous = SelectObject(source, bitmap);
  const RECT square = {0, 0, 6, 6};
  HBRUSH blue = CreateSolidBrush(RGB(30, 60, 250));
  FillRect(source, &square, blue);
  BitBlt(dc, 30, 30, 6, 6, source, 0, 0, SRCCOPY);
  // A last column, after everything else.
  MoveToEx(dc, 33, 0, nullptr);
  LineTo(dc, 33, kHeight);
  SelectObject(source, previous);
  DeleteObject(bitmap);
  DeleteDC(source);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(black), static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(blue),
                         static_cast<HGDIOBJ>(thin), static_cast<HGDIOBJ>(wide)}) {
    DeleteObject(object);
  }
}

// The picture `draw` makes on a canvas of width x height, in `order`, its
// columns stored later or at once.
template <typename Draw>
std::vector<std::uint32_t> Picture(int width, int height, softgdi::PixelOrder order, bool columnsLater,
                                   Draw draw) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xDEADBEEF);
  HDC dc = softgdi::CreateCanvasDC(width, height, reinterpret_cast<COLORREF*>(pixels.data()), nullptr, order,
                                   columnsLater);
  EXPECT_NE(dc, nullptr);
  draw(dc);
  const softgdi::PixelView view = softgdi::CanvasPixels(dc);
  std::vector<std::uint32_t> picture(view.pixels, view.pixels + pixels.size());
  softgdi::DeleteCanvasDC(dc);
  return picture;
}

std::vector<std::uint32_t> Drawn(softgdi::PixelOrder order, bool columnsLater) {
  return Picture(kWidth, kHeight, order, columnsLater, DrawOverlapping);
}

TEST(CanvasOrder, ColumnsStoredARowAtATimeGiveThePictureDrawnAtOnce) {
  EXPECT_EQ(Drawn({}, true), Drawn({}, false));
}

// Columns that overlap one another in one batch, of `ranges` different
// row ranges, each a colour of its own: where two meet, the later one
// shows. A few ranges are stored band by band, many row by row.
constexpr int kTallHeight = 160;

void DrawColumns(HDC dc, int ranges) {
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const RECT all = {0, 0, kWidth, kTallHeight};
  FillRect(dc, &all, black);
  for (int i = 0; i < 90; ++i) {
    HPEN pen = CreatePen(PS_SOLID, i % 3 == 0 ? 3 : 1, RGB(i * 37 % 256, i * 91 % 256, i * 53 % 256));
    HGDIOBJ previous = SelectObject(dc, pen);
    const int range = i % ranges;
    const int top = range * 7 % 60;
    MoveToEx(dc, 2 + i * 7 % 36, top, nullptr);
    LineTo(dc, 2 + i * 7 % 36, top + 20 + range * 11 % 70);
    SelectObject(dc, previous);
    DeleteObject(pen);
  }
  DeleteObject(black);
}

std::vector<std::uint32_t> DrawnColumns(int ranges, bool columnsLater) {
  return Picture(kWidth, kTallHeight, {}, columnsLater, [ranges](HDC dc) { DrawColumns(dc, ranges); });
}

TEST(CanvasOrder, OverlappingColumnsOfFewAndOfManyRowRangesGiveThePictureDrawnAtOnce) {
  for (int ranges : {1, 3, 90}) {
    SCOPED_TRACE(ranges);
    EXPECT_EQ(DrawnColumns(ranges, true), DrawnColumns(ranges, false));
  }
}

TEST(CanvasOrder, APictureKeptInTheCallersOrderIsEachColourSwappedAndMadeOpaque) {
  const std::vector<std::uint32_t> plain = Drawn({}, false);
  softgdi::PixelOrder xrgb;
  xrgb.redBlueSwapped = true;
  xrgb.opaque = 0xFF000000U;
  for (bool columnsLater : {false, true}) {
    const std::vector<std::uint32_t> kept = Drawn(xrgb, columnsLater);
    ASSERT_EQ(kept.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const std::uint32_t c = plain[i];
      const std::uint32_t swapped = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF) | 0xFF000000U;
      ASSERT_EQ(kept[i], swapped) << "pixel " << i % kWidth << "," << i / kWidth;
    }
  }
}

}  // namespace
