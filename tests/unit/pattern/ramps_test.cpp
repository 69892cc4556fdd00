#include <gtest/gtest.h>

#include "pattern_steps.h"

namespace {

using testing_steps::kUntouched;

using testing_steps::Box;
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

// A rectangle from its extent along and across.
std::string Rect(bool landscape, int alongFrom, int alongTo, int acrossFrom, int acrossTo) {
  return "FillRect " + (landscape ? Box(alongFrom, acrossFrom, alongTo, acrossTo)
                                  : Box(acrossFrom, alongFrom, acrossTo, alongTo));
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

COLORREF Flagged(int red, int green, int blue) {
  return 0x02000000 | RGB(red, green, blue);
}

std::string BrushOf(COLORREF color) {
  char text[40];
  std::snprintf(text, sizeof(text), "CreateSolidBrush %08X", static_cast<unsigned>(color));
  return text;
}

TEST(Ramps, WorkedExamples) {
  desktop::StartMachine(testing_desktop::Machine());
  for (const RampCase& c : kRampCases) {
    for (int depth : {32, 8}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(depth));
      const bool landscape = c.width >= c.height;
      const int levels = depth == 8 ? 32 : 256;
      const StepResult result = DrawRamps(c.width, c.height, depth);
      const std::vector<std::string> fills = result.Calls("FillRect");
      ASSERT_EQ(fills.size(), static_cast<std::size_t>(16 + 4 * levels));
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fills[i], Rect(landscape, c.stepEdges[i], c.stepEdges[i + 1], c.rising[0], c.rising[1]));
        EXPECT_EQ(fills[8 + i],
                  Rect(landscape, c.stepEdges[i], c.stepEdges[i + 1], c.falling[0], c.falling[1]));
      }
      const int* first = depth == 8 ? c.firstStep32 : c.firstStep256;
      const int* last = depth == 8 ? c.lastStep32 : c.lastStep256;
      for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(fills[16 + lane], Rect(landscape, first[0], first[1], c.lanes[lane][0], c.lanes[lane][1]));
        EXPECT_EQ(fills[fills.size() - 4 + lane],
                  Rect(landscape, last[0], last[1], c.lanes[lane][0], c.lanes[lane][1]));
      }
    }
  }
}

TEST(Ramps, BrushColours) {
  desktop::StartMachine(testing_desktop::Machine());
  const int greys[8] = {0, 36, 72, 109, 145, 182, 218, 250};
  for (int depth : {32, 8}) {
    SCOPED_TRACE(depth);
    const std::vector<std::string> brushes = DrawRamps(1024, 768, depth).Calls("CreateSolidBrush");
    const std::size_t steps = depth == 8 ? 32 : 256;
    ASSERT_EQ(brushes.size(), 16 + 4 * steps);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(brushes[i], BrushOf(Flagged(greys[i], greys[i], greys[i])));
      EXPECT_EQ(brushes[8 + i], BrushOf(Flagged(greys[7 - i], greys[7 - i], greys[7 - i])));
    }
    // Step 1 climbs by 8 at 32 levels and by 1 at 256; the last step is full.
    const int second = depth == 8 ? 8 : 1;
    const std::vector<std::string> stepOne = {brushes.begin() + 20, brushes.begin() + 24};
    const std::vector<std::string> stepLast = {brushes.end() - 4, brushes.end()};
    EXPECT_EQ(stepOne, (std::vector<std::string>{
                           BrushOf(Flagged(second, 0, 0)), BrushOf(Flagged(0, second, 0)),
                           BrushOf(Flagged(0, 0, second)), BrushOf(Flagged(second, second, second))}));
    EXPECT_EQ(stepLast,
              (std::vector<std::string>{BrushOf(Flagged(255, 0, 0)), BrushOf(Flagged(0, 255, 0)),
                                        BrushOf(Flagged(0, 0, 255)), BrushOf(Flagged(255, 255, 255))}));
  }
}

// With fewer pixels than levels some steps are empty, and the ramp still
// ends on its grid line: 160 x 120 has cells of 10 and a span of 79.
TEST(Ramps, ShortRampsHaveEmptySteps) {
  desktop::StartMachine(testing_desktop::Machine());
  const std::vector<std::string> fills = DrawRamps(160, 120, 32).Calls("FillRect");
  ASSERT_EQ(fills.size(), 16u + 4 * 256);
  int empty = 0;
  int covered = 0;
  for (std::size_t i = 16; i < fills.size(); i += 4) {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::sscanf(fills[i].c_str(), "FillRect %d %d %d %d", &left, &top, &right, &bottom);
    empty += right == left;
    covered += right - left;
  }
  EXPECT_EQ(covered, 79);
  EXPECT_EQ(empty, 256 - 79);
  EXPECT_EQ(fills.back().substr(0, 13), "FillRect 120 ");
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
