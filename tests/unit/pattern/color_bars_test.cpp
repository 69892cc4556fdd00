#include <gtest/gtest.h>

#include "pattern_steps.h"

namespace {

using testing_steps::kFull;
using testing_steps::kHalf;
using testing_steps::kUntouched;

using testing_steps::LaidOut;
using testing_steps::RunStep;
using testing_steps::StepResult;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kSilver = RGB(192, 192, 192);

StepResult DrawBars(int width, int height, int bitsPerPixel = 32) {
  const Canvas w = LaidOut(width, height, bitsPerPixel);
  return RunStep(w, DrawColorBars, kUntouched);
}

struct BarCase {
  int width;
  int height;
  std::vector<int> barEdges;
  int across[2];
  // Wedge outline lines across: outer, middle, inner (at the line field).
  int wedgeAcross[3];
  // The nine band lines of the first and of the second pair of wedges.
  std::vector<int> nearBands;
  std::vector<int> farBands;
};

const BarCase kBarCases[] = {
    {1024,
     768,
     {320, 368, 416, 464, 512, 560, 608, 656, 704},
     {577, 641},
     {384, 416, 448},
     {0, 32, 64, 96, 128, 160, 192, 224, 256},
     {768, 800, 832, 864, 896, 928, 960, 992, 1024}},
    {1920,
     1080,
     {780, 825, 870, 915, 960, 1005, 1050, 1095, 1140},
     {901, 961},
     {600, 630, 660},
     {0, 30, 60, 90, 120, 150, 180, 210, 240},
     {1680, 1710, 1740, 1770, 1800, 1830, 1860, 1890, 1920}},
    {1366,
     768,
     {539, 575, 611, 647, 683, 719, 755, 791, 827},
     {625, 673},
     {432, 456, 480},
     {11, 35, 59, 83, 107, 131, 155, 179, 203},
     {1163, 1187, 1211, 1235, 1259, 1283, 1307, 1331, 1355}},
    {1080,
     1920,
     {780, 825, 870, 915, 960, 1005, 1050, 1095, 1140},
     {121, 181},
     {480, 450, 420},
     {0, 30, 60, 90, 120, 150, 180, 210, 240},
     {1680, 1710, 1740, 1770, 1800, 1830, 1860, 1890, 1920}},
    {848,
     480,
     {284, 319, 354, 389, 424, 459, 494, 529, 564},
     {361, 401},
     {240, 260, 280},
     {4, 24, 44, 64, 84, 104, 124, 144, 164},
     {684, 704, 724, 744, 764, 784, 804, 824, 844}},
    {1024,
     600,
     {396, 424, 453, 482, 511, 540, 569, 598, 627},
     {499, 532},
     {333, 349, 366},
     {0, 16, 33, 49, 66, 82, 99, 115, 132},
     {891, 907, 924, 940, 957, 973, 990, 1006, 1023}},
    // Bars of 37.5 pixels come out 37 and 38 in turn.
    {800,
     600,
     {250, 287, 325, 362, 400, 437, 475, 512, 550},
     {451, 501},
     {300, 325, 350},
     {0, 25, 50, 75, 100, 125, 150, 175, 200},
     {600, 625, 650, 675, 700, 725, 750, 775, 800}},
};

// The canvas pixel at a point given along the pattern's long side and
// across it; kOffCanvas where that lies outside the canvas.
const COLORREF kOffCanvas = 0xFFFFFFFF;
COLORREF PixelAt(const desktop::Image& image, bool landscape, int along, int across) {
  const int x = landscape ? along : across;
  const int y = landscape ? across : along;
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return kOffCanvas;
  return image.At(x, y);
}

// Every pixel of [alongFrom, alongTo) x [acrossFrom, acrossTo) on the canvas
// that is not `color`, as text; empty when there is none.
std::string Stray(const desktop::Image& image, bool landscape, int alongFrom, int alongTo, int acrossFrom,
                  int acrossTo, COLORREF color) {
  std::string stray;
  for (int along = alongFrom; along < alongTo; ++along) {
    for (int across = acrossFrom; across < acrossTo; ++across) {
      const COLORREF pixel = PixelAt(image, landscape, along, across);
      if (pixel != kOffCanvas && pixel != color && stray.size() < 200) {
        stray += " (" + std::to_string(along) + "," + std::to_string(across) + ")";
      }
    }
  }
  return stray;
}

// The eight bars fill exactly their boxes, white first, and leave the
// pixels just outside them alone.
TEST(ColorBars, BarsCoverTheirBoxesInOrder) {
  desktop::StartMachine(testing_desktop::Machine());
  for (const BarCase& c : kBarCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const bool landscape = c.width >= c.height;
    const desktop::Image image = DrawBars(c.width, c.height).image;
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE("bar " + std::to_string(i));
      EXPECT_EQ(Stray(image, landscape, c.barEdges[i], c.barEdges[i + 1], c.across[0], c.across[1], kFull[i]),
                "");
      const int middle = (c.barEdges[i] + c.barEdges[i + 1]) / 2;
      EXPECT_EQ(PixelAt(image, landscape, middle, c.across[0] - 1), kUntouched);
      EXPECT_EQ(PixelAt(image, landscape, middle, c.across[1]), kUntouched);
    }
    const int middleAcross = (c.across[0] + c.across[1]) / 2;
    EXPECT_EQ(PixelAt(image, landscape, c.barEdges[0] - 1, middleAcross), kUntouched);
    EXPECT_EQ(PixelAt(image, landscape, c.barEdges[8], middleAcross), kUntouched);
  }
}

// Each wedge is eight fields outlined in white on the band lines, filled
// from black up (full intensity) or from grey up (half intensity); the near
// and far wedges of a pair are the same.
TEST(ColorBars, WedgeFieldsAreOutlinedAndFilledInOrder) {
  desktop::StartMachine(testing_desktop::Machine());
  for (const BarCase& c : kBarCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const bool landscape = c.width >= c.height;
    const desktop::Image image = DrawBars(c.width, c.height).image;
    const int outer = c.wedgeAcross[0];
    const int middle = c.wedgeAcross[1];
    const int inner = c.wedgeAcross[2];
    const int halves[4][2] = {{outer, middle}, {outer, middle}, {middle, inner}, {middle, inner}};
    for (int wedge = 0; wedge < 4; ++wedge) {
      const std::vector<int>& bands = wedge % 2 == 0 ? c.nearBands : c.farBands;
      const int from = std::min(halves[wedge][0], halves[wedge][1]);
      const int to = std::max(halves[wedge][0], halves[wedge][1]);
      for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("wedge " + std::to_string(wedge) + ", field " + std::to_string(i));
        const COLORREF fill = wedge < 2 ? kFull[7 - i] : kHalf[7 - i];
        const int left = bands[i];
        const int right = bands[i + 1];
        EXPECT_EQ(Stray(image, landscape, left + 1, right, from + 1, to, fill), "");
        EXPECT_EQ(Stray(image, landscape, left, left + 1, from, to + 1, kWhite), "");
        EXPECT_EQ(Stray(image, landscape, right, right + 1, from, to + 1, kWhite), "");
        EXPECT_EQ(Stray(image, landscape, left, right + 1, from, from + 1, kWhite), "");
        EXPECT_EQ(Stray(image, landscape, left, right + 1, to, to + 1, kWhite), "");
      }
    }
  }
}

// With no right margin the far wedges' outer outline falls just off the
// canvas; with a margin of one pixel it is on the canvas's last column.
TEST(ColorBars, FarWedgeOutline) {
  desktop::StartMachine(testing_desktop::Machine());
  const desktop::Image noMargin = DrawBars(1024, 768).image;
  EXPECT_EQ(noMargin.At(1023, 430), kSilver);
  EXPECT_EQ(noMargin.At(1022, 430), kSilver);
  const desktop::Image oneMargin = DrawBars(1024, 600).image;
  EXPECT_EQ(oneMargin.At(1023, 355), kWhite);
  EXPECT_EQ(oneMargin.At(1022, 355), kSilver);
}

// All sixteen colours are static colours of a palette display, so they
// show unchanged there.
TEST(ColorBars, StaticColoursOnAPaletteDisplay) {
  desktop::MachineConfig paletteDisplay = testing_desktop::Machine();
  paletteDisplay.bitsPerPixel = 8;
  desktop::StartMachine(paletteDisplay);
  const desktop::Image image = DrawBars(1024, 768, 8).image;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(image.At(320 + 48 * i + 20, 600), kFull[i]) << "bar " << i;
    EXPECT_EQ(image.At(16 + 32 * i, 400), kFull[7 - i]) << "full wedge field " << i;
    EXPECT_EQ(image.At(16 + 32 * i, 432), kHalf[7 - i]) << "half wedge field " << i;
  }
}

}  // namespace
