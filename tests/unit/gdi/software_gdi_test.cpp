// The drawing rules of the software GDI that the pattern depends on.
#include <gtest/gtest.h>

#include "simulated_desktop.h"

namespace {

using testing_desktop::CountMismatches;
using testing_desktop::kBlack;
using testing_desktop::kWhite;

// Tests call Start themselves because the colour depth differs between them. TearDown deletes
// canvas_ and then expects no live GDI objects and no misuse, so a test must end with a usable
// canvas, its own objects deselected and deleted, and any misuse it provoked forgotten.
class HostGdi : public ::testing::Test {
 protected:
  void Start(int bitsPerPixel) {
    desktop::MachineConfig config;
    config.bitsPerPixel = bitsPerPixel;
    desktop::StartMachine(config);
    canvas_ = softgdi::CreateCanvasDC(40, 30);
  }
  void TearDown() override {
    softgdi::DeleteCanvasDC(canvas_);
    EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
    EXPECT_EQ(desktop::GdiMisuse(), 0);
  }
  // The old pen and brush go back before the new ones are deleted: deleting a selected object
  // fails and counts as misuse, which TearDown would report.
  void DrawRectangle(int penWidth, COLORREF penColor, COLORREF brushColor, RECT box) {
    HPEN pen = CreatePen(PS_SOLID, penWidth, penColor);
    HBRUSH brush = CreateSolidBrush(brushColor);
    HGDIOBJ oldPen = SelectObject(canvas_, pen);
    HGDIOBJ oldBrush = SelectObject(canvas_, brush);
    Rectangle(canvas_, box.left, box.top, box.right, box.bottom);
    SelectObject(canvas_, oldBrush);
    SelectObject(canvas_, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  // Gives the colour the canvas really holds after a fill. FillRect leaves out the right and
  // bottom edges, so {0, 0, 1, 1} covers just pixel (0, 0). The brush is never selected, so it can
  // be deleted at once.
  COLORREF FillWith(COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    const RECT one = {0, 0, 1, 1};
    FillRect(canvas_, &one, brush);
    DeleteObject(brush);
    return desktop::CanvasImage(canvas_).At(0, 0);
  }
  HDC canvas_ = nullptr;
};

TEST_F(HostGdi, RectangleLeavesOutItsRightAndBottomEdges) {
  Start(32);
  DrawRectangle(1, kWhite, RGB(255, 0, 0), {5, 4, 15, 12});
  std::string first;
  EXPECT_EQ(CountMismatches(
                desktop::CanvasImage(canvas_),
                [](int x, int y) {
                  // The box runs to 15 and 12, so the last column drawn is 14 and the last row 11.
                  if (x < 5 || x > 14 || y < 4 || y > 11) return kBlack;
                  return x == 5 || x == 14 || y == 4 || y == 11 ? kWhite : RGB(255, 0, 0);
                },
                &first),
            0)
      << first;
}

TEST_F(HostGdi, AWidePenIsCentredOnTheOutline) {
  Start(32);
  // A 6-pixel pen: 3 pixels before each outline line, the line and 2 after.
  DrawRectangle(6, kWhite, kBlack, {10, 10, 30, 25});
  std::string first;
  EXPECT_EQ(CountMismatches(
                desktop::CanvasImage(canvas_),
                [](int x, int y) {
                  // The outline lies on columns 10 and 29 and rows 10 and 24. The pen therefore
                  // covers columns 7 to 12 and 26 to 31, and rows 7 to 12 and 21 to 26.
                  const bool outside = x < 7 || x > 31 || y < 7 || y > 26;
                  const bool inside = x > 12 && x < 26 && y > 12 && y < 21;
                  return outside || inside ? kBlack : kWhite;
                },
                &first),
            0)
      << first;
}

TEST_F(HostGdi, LineToLeavesOutItsEndPoint) {
  Start(32);
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ oldPen = SelectObject(canvas_, pen);
  MoveToEx(canvas_, 3, 2, nullptr);
  LineTo(canvas_, 3, 9);  // down
  // Going leftwards shows that the omitted pixel is the last one in the direction of travel, here
  // column 10, and not simply the rightmost.
  MoveToEx(canvas_, 20, 5, nullptr);
  LineTo(canvas_, 10, 5);  // leftwards
  SelectObject(canvas_, oldPen);
  DeleteObject(pen);
  std::string first;
  EXPECT_EQ(CountMismatches(
                desktop::CanvasImage(canvas_),
                [](int x, int y) {
                  const bool down = x == 3 && y >= 2 && y <= 8;
                  const bool left = y == 5 && x >= 11 && x <= 20;
                  return down || left ? kWhite : kBlack;
                },
                &first),
            0)
      << first;
}

TEST_F(HostGdi, ColoursAreReducedToTheDisplaysDepth) {
  struct ColourCase {
    int depth;
    COLORREF asked;
    COLORREF shown;
  };
  // The 16-bit row fits 5, 6 and 5 bits per channel: 12, 34, 56 become 1, 8, 7, and widening them
  // by repeating their top bits gives 8, 32, 57.
  const ColourCase cases[] = {
      {32, RGB(12, 34, 56), RGB(12, 34, 56)},
      {32, PALETTERGB(12, 34, 56), RGB(12, 34, 56)},
      {16, RGB(12, 34, 56), RGB(8, 32, 57)},
      // Without a palette of the program's, an 8-bit display shows the
      // nearest of its static colours, flag or no flag.
      {8, RGB(250, 250, 250), kWhite},
      {8, RGB(100, 10, 10), RGB(128, 0, 0)},
      {8, PALETTERGB(200, 200, 200), RGB(192, 192, 192)},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.depth);
    Start(c.depth);
    EXPECT_EQ(FillWith(c.asked), c.shown);
    // The next Start overwrites canvas_, so this round's canvas has to go first.
    softgdi::DeleteCanvasDC(canvas_);
  }
  // The loop deleted its last canvas, and TearDown needs one to delete.
  Start(32);
}

TEST_F(HostGdi, PaletteColoursMapToTheSelectedPaletteOnlyWithTheFlag) {
  Start(8);
  // LOGPALETTE has room for one entry, so the palette starts with one and is then resized to
  // three.
  LOGPALETTE seed = {0x300, 1, {{0, 0, 0, 0}}};
  HPALETTE palette = CreatePalette(&seed);
  ResizePalette(palette, 3);
  const PALETTEENTRY entries[3] = {{0, 0, 0, 0}, {41, 0, 0, 0}, {49, 0, 0, 0}};
  SetPaletteEntries(palette, 0, 3, entries);
  HPALETTE previous = SelectPalette(canvas_, palette, FALSE);
  RealizePalette(canvas_);
  // 44 is 3 away from 41 but 5 from 49; 47 is 2 away from 49. Without the flag, 47 goes to the
  // nearest static colour, black, although the palette has a closer one.
  EXPECT_EQ(FillWith(PALETTERGB(44, 0, 0)), RGB(41, 0, 0));
  EXPECT_EQ(FillWith(PALETTERGB(47, 0, 0)), RGB(49, 0, 0));
  EXPECT_EQ(FillWith(RGB(47, 0, 0)), kBlack);
  SelectPalette(canvas_, previous, FALSE);
  DeleteObject(palette);
}

TEST_F(HostGdi, DeletingASelectedObjectIsCaught) {
  Start(32);
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ oldPen = SelectObject(canvas_, pen);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(desktop::GdiMisuse(), 1);
  // The refused deletion leaves the pen alive, so it can still be deselected and deleted properly
  // below.
  EXPECT_EQ(desktop::LiveGdiObjects().pens, 1);
  SelectObject(canvas_, oldPen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));  // a stale handle
  EXPECT_EQ(desktop::GdiMisuse(), 2);
  desktop::StartMachine(testing_desktop::Machine());  // forget the misuse on purpose
  canvas_ = softgdi::CreateCanvasDC(1, 1);
}

}  // namespace
