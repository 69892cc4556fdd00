#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "pattern_steps.h"

namespace {

using testing_steps::kUntouched;

using testing_steps::LaidOut;
using testing_steps::RunStep;
using testing_steps::StepResult;

const COLORREF kWhite = RGB(255, 255, 255);

StepResult DrawRamps(int width, int height, int bitsPerPixel, bool withGrid = false) {
  const Canvas w = LaidOut(width, height, bitsPerPixel);
  return RunStep(
      w,
      [withGrid](HDC hdc, const Canvas& canvas) {
        if (withGrid) ::DrawGrid(hdc, canvas);
        ::DrawRamps(hdc, canvas);
      },
      kUntouched);
}

struct RampCase {
  int width;
  int height;
  std::vector<int> stepEdges;  // E(0) + 1, E(1) ... E(8)
  int rising[2];               // across
  int falling[2];
  int lanes[4][2];  // red, green, blue, grey, across
  int firstStep256[2];
  int lastStep256[2];
  int firstStep32[2];
  int lastStep32[2];
};

const RampCase kRampCases[] = {
    {1024,
     768,
     {321, 368, 416, 464, 512, 560, 608, 656, 704},
     {641, 704},
     {65, 128},
     {{129, 160}, {160, 192}, {192, 224}, {224, 256}},
     {257, 259},
     {766, 768},
     {257, 273},
     {752, 768}},
    {1920,
     1080,
     {781, 825, 870, 915, 960, 1005, 1050, 1095, 1140},
     {961, 1020},
     {121, 180},
     {{181, 210}, {210, 240}, {240, 270}, {270, 300}},
     {241, 247},
     {1674, 1680},
     {241, 286},
     {1635, 1680}},
    {1366,
     768,
     {540, 575, 611, 647, 683, 719, 755, 791, 827},
     {673, 720},
     {97, 144},
     {{145, 168}, {168, 192}, {192, 216}, {216, 240}},
     {204, 208},
     {1159, 1163},
     {204, 234},
     {1133, 1163}},
    {1080,
     1920,
     {781, 825, 870, 915, 960, 1005, 1050, 1095, 1140},
     {61, 120},
     {901, 960},
     {{870, 900}, {840, 870}, {810, 840}, {781, 810}},
     {241, 247},
     {1674, 1680},
     {241, 286},
     {1635, 1680}},
    {848,
     480,
     {285, 319, 354, 389, 424, 459, 494, 529, 564},
     {401, 440},
     {41, 80},
     {{81, 100}, {100, 120}, {120, 140}, {140, 160}},
     {165, 167},
     {682, 684},
     {165, 181},
     {668, 684}},
};

// A display of the given depth: at 8 bits its canvases reduce colours to
// the ramp palette, as a window's do.
void StartDisplay(int depth) {
  desktop::MachineConfig display = testing_desktop::Machine();
  display.bitsPerPixel = depth;
  desktop::StartMachine(display);
}

// The canvas pixel at a point given along the pattern's long side and
// across it.
COLORREF PixelAt(const desktop::Image& image, bool landscape, int along, int across) {
  return landscape ? image.At(along, across) : image.At(across, along);
}

// The colours found in [alongFrom, alongTo) x [acrossFrom, acrossTo).
std::set<COLORREF> ColoursIn(const desktop::Image& image, bool landscape, int alongFrom, int alongTo,
                             int acrossFrom, int acrossTo) {
  std::set<COLORREF> colours;
  for (int along = alongFrom; along < alongTo; ++along) {
    for (int across = acrossFrom; across < acrossTo; ++across) {
      colours.insert(PixelAt(image, landscape, along, across));
    }
  }
  return colours;
}

bool IsPaletteGrey(COLORREF color) {
  for (int k = 0; k < kPaletteLevels; ++k) {
    if (color == RGB(PaletteLevel(k), PaletteLevel(k), PaletteLevel(k))) return true;
  }
  return false;
}

// The eight grey steps fill their boxes, rising in one band and falling in
// the other: at 32 bits in the exact greys, at 8 in the palette's greys,
// each step brighter than the one before.
TEST(Ramps, GreyStepsFillTheirBoxes) {
  const int greys[8] = {0, 36, 72, 109, 145, 182, 218, 250};
  for (const RampCase& c : kRampCases) {
    for (int depth : {32, 8}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(depth));
      const bool landscape = c.width >= c.height;
      StartDisplay(depth);
      const desktop::Image image = DrawRamps(c.width, c.height, depth).image;
      COLORREF rising[8] = {};
      COLORREF falling[8] = {};
      for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const std::set<COLORREF> up =
            ColoursIn(image, landscape, c.stepEdges[i], c.stepEdges[i + 1], c.rising[0], c.rising[1]);
        const std::set<COLORREF> down =
            ColoursIn(image, landscape, c.stepEdges[i], c.stepEdges[i + 1], c.falling[0], c.falling[1]);
        ASSERT_EQ(up.size(), 1u);
        ASSERT_EQ(down.size(), 1u);
        rising[i] = *up.begin();
        falling[i] = *down.begin();
        if (depth == 32) {
          EXPECT_EQ(rising[i], RGB(greys[i], greys[i], greys[i]));
          EXPECT_EQ(falling[i], RGB(greys[7 - i], greys[7 - i], greys[7 - i]));
        } else {
          EXPECT_TRUE(IsPaletteGrey(rising[i]));
        }
      }
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(falling[i], rising[7 - i]) << "step " << i;
        if (i > 0) EXPECT_GT(GetRValue(rising[i]), GetRValue(rising[i - 1])) << "step " << i;
      }
    }
  }
}

// Each lane's ramp starts black and ends on its full colour, at both
// depths, over exactly the first and last steps' pixels.
TEST(Ramps, LanesRunFromBlackToTheirFullColour) {
  const COLORREF full[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  for (const RampCase& c : kRampCases) {
    for (int depth : {32, 8}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(depth));
      const bool landscape = c.width >= c.height;
      StartDisplay(depth);
      const desktop::Image image = DrawRamps(c.width, c.height, depth).image;
      const int* first = depth == 8 ? c.firstStep32 : c.firstStep256;
      const int* last = depth == 8 ? c.lastStep32 : c.lastStep256;
      for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const int from = std::min(c.lanes[lane][0], c.lanes[lane][1]);
        const int to = std::max(c.lanes[lane][0], c.lanes[lane][1]);
        EXPECT_EQ(ColoursIn(image, landscape, first[0], first[1], from, to),
                  std::set<COLORREF>{RGB(0, 0, 0)});
        EXPECT_EQ(ColoursIn(image, landscape, last[0], last[1], from, to), std::set<COLORREF>{full[lane]});
        EXPECT_NE(PixelAt(image, landscape, first[1], (from + to) / 2), RGB(0, 0, 0));
        EXPECT_NE(PixelAt(image, landscape, last[0] - 1, (from + to) / 2), full[lane]);
      }
    }
  }
}

// Step 1 climbs by 8 at 32 levels and by 1 at 256.
TEST(Ramps, SecondStepClimbsByOneLevel) {
  const RampCase& c = kRampCases[0];
  for (int depth : {32, 8}) {
    SCOPED_TRACE(depth);
    StartDisplay(depth);
    const desktop::Image image = DrawRamps(c.width, c.height, depth).image;
    const int second = depth == 8 ? 8 : 1;
    const int along = depth == 8 ? c.firstStep32[1] : c.firstStep256[1];
    const COLORREF expected[4] = {RGB(second, 0, 0), RGB(0, second, 0), RGB(0, 0, second),
                                  RGB(second, second, second)};
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(PixelAt(image, true, along, c.lanes[lane][0]), expected[lane]) << "lane " << lane;
    }
  }
}

// With fewer pixels than levels some steps are empty, and the ramp still
// ends on its grid line: 160 x 120 has cells of 10 and a span of 79 pixels,
// from 41 to 119, over which 79 of the 256 steps show, one pixel each. Each
// pixel shows the last level that starts before its centre, the ramp
// spreading 256 levels evenly over the span: level 1 first (step 0 is
// empty), 254 last (step 255 is). The grid lines at 40 and 120 are left
// alone.
TEST(Ramps, ShortRampsHaveEmptySteps) {
  desktop::StartMachine(testing_desktop::Machine());
  const desktop::Image image = DrawRamps(160, 120, 32).image;
  const int lanes[4][2] = {{21, 25}, {25, 30}, {30, 35}, {35, 40}};
  const COLORREF levelOne[4] = {RGB(1, 0, 0), RGB(0, 1, 0), RGB(0, 0, 1), RGB(1, 1, 1)};
  for (int lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const int from = lanes[lane][0];
    const int to = lanes[lane][1];
    EXPECT_EQ(ColoursIn(image, true, 40, 41, from, to), std::set<COLORREF>{kUntouched});
    EXPECT_EQ(ColoursIn(image, true, 120, 121, from, to), std::set<COLORREF>{kUntouched});
    for (int j = 0; j < 79; ++j) {
      // The largest level below (j + 1/2) * 256 / 79.
      const int level = (512 * j + 256 + 157) / 158 - 1;
      EXPECT_EQ(ColoursIn(image, true, 41 + j, 42 + j, from, to), std::set<COLORREF>{level * levelOne[lane]})
          << "pixel " << 41 + j;
    }
    EXPECT_EQ(image.At(41, from), levelOne[lane]);
    EXPECT_EQ(image.At(119, from), 254 * levelOne[lane]);
  }
}

// The grid lines that bound a band or the ramps stay; those inside go.
TEST(Ramps, BoundingGridLinesStayWhite) {
  desktop::StartMachine(testing_desktop::Machine());
  const desktop::Image image = DrawRamps(1920, 1080, 32, true).image;
  for (int y = 961; y < 1020; ++y) {
    EXPECT_EQ(image.At(780, y), kWhite) << y;   // before the rising band
    EXPECT_EQ(image.At(1140, y), kWhite) << y;  // after it
    EXPECT_NE(image.At(900, y), kWhite) << y;   // a line inside it
  }
  for (int x = 781; x < 1140; ++x) {
    EXPECT_EQ(image.At(x, 960), kWhite) << x;
    EXPECT_EQ(image.At(x, 1020), kWhite) << x;
  }
  for (int y = 181; y < 300; ++y) {
    EXPECT_EQ(image.At(240, y), kWhite) << y;   // grid line 4
    EXPECT_EQ(image.At(1680, y), kWhite) << y;  // grid line n - 4
  }
  for (int x = 241; x < 1680; ++x) {
    EXPECT_EQ(image.At(x, 180), kWhite) << x;
    EXPECT_EQ(image.At(x, 300), kWhite) << x;
  }
  // The line between the two cells is painted over by the blue ramp.
  const COLORREF between = image.At(1600, 240);
  EXPECT_EQ(between & 0x00FFFF, 0u);
  EXPECT_GT(GetBValue(between), 200);
}

// On a palette display the ramps hit the palette's entries exactly and the
// grey steps take the nearest palette grey.
TEST(Ramps, PaletteDisplayColours) {
  desktop::MachineConfig paletteDisplay = testing_desktop::Machine();
  paletteDisplay.bitsPerPixel = 8;
  desktop::StartMachine(paletteDisplay);
  const desktop::Image image = DrawRamps(1024, 768, 8).image;
  const int nearestGreys[8] = {0, 32, 74, 106, 148, 180, 222, 246};
  const int stepEdges[9] = {321, 368, 416, 464, 512, 560, 608, 656, 704};
  for (int i = 0; i < 8; ++i) {
    const int g = nearestGreys[i];
    EXPECT_EQ(image.At(stepEdges[i], 650), RGB(g, g, g)) << "rising step " << i;
    EXPECT_EQ(image.At(stepEdges[i], 100), RGB(nearestGreys[7 - i], nearestGreys[7 - i], nearestGreys[7 - i]))
        << "falling step " << i;
  }
  for (int k = 0; k < 32; ++k) {
    const int x = 257 + (2 * k * 511 + 32) / 64;  // each step's first pixel
    const int v = (255 * k) / 31;
    EXPECT_EQ(image.At(x, 140), RGB(v, 0, 0)) << k;
    EXPECT_EQ(image.At(x, 170), RGB(0, v, 0)) << k;
    EXPECT_EQ(image.At(x, 200), RGB(0, 0, v)) << k;
    EXPECT_EQ(image.At(x, 230), RGB(v, v, v)) << k;
  }
}

}  // namespace
