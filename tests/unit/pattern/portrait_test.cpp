// The portrait arrangement of the line field, grey steps, ramps, bars and
// wedges, checked pixel by pixel against edges worked out by hand.
#include <gtest/gtest.h>

#include <functional>

#include "pattern_steps.h"

namespace {

using testing_steps::kFull;
using testing_steps::kHalf;
using testing_steps::kUntouched;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const int kGreys[8] = {0, 36, 72, 109, 145, 182, 218, 250};

struct Span {
  int from;  // inclusive
  int to;    // exclusive
  bool Has(int v) const { return v >= from && v < to; }
};

struct PortraitCase {
  int width;
  int height;
  Span field;              // line field columns, outlines included
  std::vector<int> steps;  // grey step edges along y, the first one inset
  Span rising;             // grey bands across x
  Span falling;
  Span lanes[4];              // red, green, blue, grey across x
  Span ramps;                 // along y
  std::vector<int> barEdges;  // along y
  Span bars;                  // across x
  int wedgeColumns[3];        // inner, middle, outer outline columns
  int wedgeTop;               // first outline row of the upper wedges
  int wedgeLower;             // first outline row of the lower wedges
  int cell;
};

const PortraitCase kCases[] = {
    {1080,
     1920,
     {180, 421},
     {781, 825, 870, 915, 960, 1005, 1050, 1095, 1140},
     {61, 120},
     {901, 960},
     {{870, 900}, {840, 870}, {810, 840}, {781, 810}},
     {241, 1680},
     {780, 825, 870, 915, 960, 1005, 1050, 1095, 1140},
     {121, 181},
     {420, 450, 480},
     0,
     1680,
     60},
    // Margins of 5 and 6 across and 11 along.
    {767,
     1366,
     {131, 300},
     {558, 588, 620, 651, 683, 714, 746, 777, 809},
     {48, 89},
     {636, 677},
     {{614, 635}, {593, 614}, {572, 593}, {552, 572}},
     {180, 1187},
     {557, 588, 620, 651, 683, 714, 746, 777, 809},
     {90, 132},
     {299, 320, 341},
     11,
     1187,
     42},
};

// Which of the eight steps along y holds `y`, or -1.
int StepAt(const std::vector<int>& edges, int y) {
  for (int i = 0; i < 8; ++i) {
    if (y >= edges[i] && y < edges[i + 1]) return i;
  }
  return -1;
}

bool WedgePixel(const PortraitCase& c, int x, int y, COLORREF actual, bool* inWedge) {
  *inWedge = false;
  const int inner = c.wedgeColumns[0];
  const int middle = c.wedgeColumns[1];
  const int outer = c.wedgeColumns[2];
  if (x < inner || x > outer) return false;
  for (int top : {c.wedgeTop, c.wedgeLower}) {
    if (y < top || y > top + 4 * c.cell) continue;
    *inWedge = true;
    const int offset = y - top;
    bool onBandLine = false;
    int band = 0;
    for (int i = 0; i <= 8; ++i) {
      if (offset == (i * c.cell) / 2) onBandLine = true;
      if (offset > (i * c.cell) / 2) band = i;
    }
    if (onBandLine || x == inner || x == middle || x == outer) return actual == kWhite;
    const COLORREF* colors = x > middle ? kFull : kHalf;
    return actual == colors[7 - band];
  }
  return false;
}

bool Expected(const PortraitCase& c, int x, int y, COLORREF actual) {
  bool inWedge = false;
  const bool wedgeMatches = WedgePixel(c, x, y, actual, &inWedge);
  if (inWedge) return wedgeMatches;
  if (c.bars.Has(x) && StepAt(c.barEdges, y) >= 0) return actual == kFull[StepAt(c.barEdges, y)];
  if (c.ramps.Has(y)) {
    const BYTE r = GetRValue(actual), g = GetGValue(actual), b = GetBValue(actual);
    if (c.lanes[0].Has(x)) return g == 0 && b == 0;
    if (c.lanes[1].Has(x)) return r == 0 && b == 0;
    if (c.lanes[2].Has(x)) return r == 0 && g == 0;
    if (c.lanes[3].Has(x)) return r == g && g == b;
  }
  const int step = StepAt(c.steps, y);
  if (step >= 0 && c.rising.Has(x)) return actual == RGB(kGreys[step], kGreys[step], kGreys[step]);
  if (step >= 0 && c.falling.Has(x))
    return actual == RGB(kGreys[7 - step], kGreys[7 - step], kGreys[7 - step]);
  if (c.field.Has(x)) {
    const bool white = x == c.field.from || x == c.field.to - 1 || y % 2 == 0 || y == c.height - 1;
    return actual == (white ? kWhite : kBlack);
  }
  return actual == kUntouched;
}

TEST(Portrait, ArrangementPixelByPixel) {
  desktop::StartMachine(testing_desktop::Machine());
  for (const PortraitCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Canvas w = testing_steps::LaidOut(c.width, c.height);
    ASSERT_FALSE(w.landscape);
    const testing_steps::StepResult result = testing_steps::RunStep(
        w,
        [](HDC hdc, const Canvas& canvas) {
          DrawLineField(hdc, canvas);
          DrawRamps(hdc, canvas);
          DrawColorBars(hdc, canvas);
        },
        kUntouched);
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        if (!Expected(c, x, y, result.image.At(x, y)) && mismatches++ == 0) {
          first = std::to_string(x) + ", " + std::to_string(y);
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
    // The ramps climb from black at the top to full at the bottom.
    EXPECT_EQ(result.image.At(c.lanes[0].from, c.ramps.from), kBlack);
    EXPECT_EQ(result.image.At(c.lanes[0].from, c.ramps.to - 1), RGB(255, 0, 0));
    EXPECT_EQ(result.image.At(c.lanes[3].from, c.ramps.to - 1), kWhite);
  }
}

}  // namespace
