/*
 * Draws one step of the pattern, the colour bars with their four step wedges, on a simulated
 * machine and checks it in two ways. The geometry and colour order tests compare the recorded GDI
 * calls, as text and in order, with hand-worked tables; the other two read single pixels of the
 * finished image. Each test starts its machine first, then draws through one shared helper, which
 * returns both the calls and the image.
 */
#include <gtest/gtest.h>

#include "pattern_steps.h"

namespace {

using testing_steps::kFull;
using testing_steps::kHalf;
using testing_steps::kUntouched;

using testing_steps::Box;
using testing_steps::LaidOut;
using testing_steps::RunStep;
using testing_steps::StepResult;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kSilver = RGB(192, 192, 192);

StepResult DrawBars(int width, int height, int bitsPerPixel = 32) {
  const Canvas w = LaidOut(width, height, bitsPerPixel);
  return RunStep(w, DrawColorBars, kUntouched);
}

// Positions run along the canvas's longer side and across it, so x and y trade places between
// landscape and portrait. The values are absolute pixels on the canvas.
struct BarCase {
  int width;
  int height;
  // Nine edges bound eight bars, each edge ending one bar and starting the next. FillRect leaves
  // out its right and bottom edges, so neighbours neither overlap nor leave a gap.
  std::vector<int> barEdges;
  int across[2];
  // Wedge outline lines across: outer, middle, inner (at the line field).
  int wedgeAcross[3];
  // The nine band lines of the first and of the second pair of wedges.
  std::vector<int> nearBands;
  std::vector<int> farBands;
};

// 1080x1920 repeats the along values of 1920x1080, but its wedges count down across (480, 450,
// 420) where landscape counts up. At 1024x600 the wedge fields alternate between 16 and 17 pixels.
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

// For the first 1024x768 bar, along 320 to 368 and across 577 to 641, landscape gives Box(320,
// 577, 368, 641); portrait would give Box(577, 320, 641, 368).
std::string AlongAcross(bool landscape, int alongFrom, int alongTo, int acrossFrom, int acrossTo) {
  return landscape ? Box(alongFrom, acrossFrom, alongTo, acrossTo)
                   : Box(acrossFrom, alongFrom, acrossTo, alongTo);
}

TEST(ColorBars, WorkedExamples) {
  desktop::StartMachine(testing_desktop::Machine());
  for (const BarCase& c : kBarCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const bool landscape = c.width >= c.height;
    const StepResult result = DrawBars(c.width, c.height);

    std::vector<std::string> bars;
    for (int i = 0; i < 8; ++i) {
      bars.push_back("FillRect " +
                     AlongAcross(landscape, c.barEdges[i], c.barEdges[i + 1], c.across[0], c.across[1]));
    }
    EXPECT_EQ(result.Calls("FillRect"), bars);

    // Each wedge is eight outlined fields; the far edges given to Rectangle
    // are one past the outline lines.
    std::vector<std::string> wedges;
    const int outer = c.wedgeAcross[0];
    const int middle = c.wedgeAcross[1];
    const int inner = c.wedgeAcross[2];
    // Both outer halves are drawn before the inner ones, near wedge then far wedge each time.
    // ColoursInOrder relies on the same order for its brush indices.
    const int halves[4][2] = {{outer, middle}, {outer, middle}, {middle, inner}, {middle, inner}};
    for (int wedge = 0; wedge < 4; ++wedge) {
      const std::vector<int>& bands = wedge % 2 == 0 ? c.nearBands : c.farBands;
      // Portrait cases have outer above inner, so the pair is sorted: 480 and 450 become 450 to
      // 480.
      const int from = std::min(halves[wedge][0], halves[wedge][1]);
      const int to = std::max(halves[wedge][0], halves[wedge][1]);
      for (int i = 0; i < 8; ++i) {
        // Neighbouring fields share an outline line. At 1024x768 the first field spans 0 to 33, so
        // its last outline column is 32, where the next field begins.
        wedges.push_back("Rectangle " + AlongAcross(landscape, bands[i], bands[i + 1] + 1, from, to + 1));
      }
    }
    EXPECT_EQ(result.Calls("Rectangle"), wedges);
  }
}

TEST(ColorBars, ColoursInOrder) {
  desktop::StartMachine(testing_desktop::Machine());
  const std::vector<std::string> brushes = DrawBars(1024, 768).Calls("CreateSolidBrush");
  // Eight bars plus four wedges of eight fields. A wrong count must stop the test here, since the
  // loop indexes up to 39.
  ASSERT_EQ(brushes.size(), 8u + 32);
  auto brush = [](COLORREF color) {
    char text[40];
    std::snprintf(text, sizeof(text), "CreateSolidBrush %08X", static_cast<unsigned>(color));
    return std::string(text);
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(brushes[i], brush(kFull[i]));          // bars: white first
    EXPECT_EQ(brushes[8 + i], brush(kFull[7 - i]));  // full wedges: black first
    EXPECT_EQ(brushes[16 + i], brush(kFull[7 - i]));
    EXPECT_EQ(brushes[24 + i], brush(kHalf[7 - i]));  // half wedges: grey first
    EXPECT_EQ(brushes[32 + i], brush(kHalf[7 - i]));
  }
}

// With no right margin the far wedges' outer outline falls just off the
// canvas; with a margin of one pixel it is on the canvas's last column.
TEST(ColorBars, FarWedgeOutline) {
  desktop::StartMachine(testing_desktop::Machine());
  const desktop::Image noMargin = DrawBars(1024, 768).image;
  // Row 430 lies in the half wedge, between 416 and 448. The last band line is 1024, so both
  // columns show the field's fill.
  EXPECT_EQ(noMargin.At(1023, 430), kSilver);
  EXPECT_EQ(noMargin.At(1022, 430), kSilver);
  const desktop::Image oneMargin = DrawBars(1024, 600).image;
  // Here the last band line is 1023, so that column is the white outline and the fill ends at
  // 1022.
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
    // The sample points stay clear of edges and outlines: 20 pixels into each 48-pixel bar, and
    // the middle of each 32-pixel field of the near wedges.
    EXPECT_EQ(image.At(320 + 48 * i + 20, 600), kFull[i]) << "bar " << i;
    EXPECT_EQ(image.At(16 + 32 * i, 400), kFull[7 - i]) << "full wedge field " << i;
    EXPECT_EQ(image.At(16 + 32 * i, 432), kHalf[7 - i]) << "half wedge field " << i;
  }
}

}  // namespace
