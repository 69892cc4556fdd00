/*
 * Checks how the pattern's frame and its grid lines are drawn, using a fresh canvas for each
 * check. A predicate works out from the layout which pixels should be white, and the picture read
 * back from the canvas is compared with it at several sizes. A separate table gives line counts
 * and positions as plain numbers, so they do not depend on that predicate. The test machine has to
 * be started before a canvas is laid out or created.
 */
#include <gtest/gtest.h>

#include "pattern_steps.h"

namespace {

using testing_desktop::CountMismatches;
using testing_desktop::kBlack;
using testing_desktop::kWhite;
using testing_steps::LaidOut;

bool OnGridLine(const Canvas& w, int x, int y) {
  // The lower bound keeps the left margin free of lines. There is no upper bound, so the line
  // closing the last cell counts too when it is on the canvas: at 1366 x 768 the last column is 11
  // + 28 * 48 = 1355.
  const bool column = x >= w.grid.marginLeft && (x - w.grid.marginLeft) % w.grid.cellWidth == 0;
  const bool row = y >= w.grid.marginTop && (y - w.grid.marginTop) % w.grid.cellHeight == 0;
  // A column line counts at every y and a row line at every x, so the lines must run through the
  // margins to the canvas's edges.
  return column || row;
}

// The 10-pixel frame pen is centred on the outline of the whole canvas: 5
// pixels show at the left and top, 6 at the right and bottom.
bool InFrame(const Canvas& w, int x, int y) {
  // On a canvas 1024 wide the frame takes x from 0 to 4 and from 1018 to 1023.
  return x < 5 || y < 5 || x >= w.width - 6 || y >= w.height - 6;
}

class FrameAndGrid : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override { desktop::StartMachine(testing_desktop::Machine()); }
};

TEST_P(FrameAndGrid, FrameIsABlackCanvasWithAWhiteBand) {
  const Canvas w = LaidOut(GetParam().first, GetParam().second);
  HDC canvas = softgdi::CreateCanvasDC(w.width, w.height);
  DrawFrame(canvas, w);
  std::string first;
  EXPECT_EQ(CountMismatches(
                desktop::CanvasImage(canvas),
                [&](int x, int y) { return InFrame(w, x, y) ? kWhite : kBlack; }, &first),
            0)
      << first;
  softgdi::DeleteCanvasDC(canvas);
}

TEST_P(FrameAndGrid, GridLinesLieOnEveryCellEdgeAcrossTheWholeCanvas) {
  const Canvas w = LaidOut(GetParam().first, GetParam().second);
  HDC canvas = softgdi::CreateCanvasDC(w.width, w.height);
  DrawGrid(canvas, w);
  std::string first;
  EXPECT_EQ(CountMismatches(
                desktop::CanvasImage(canvas),
                [&](int x, int y) { return OnGridLine(w, x, y) ? kWhite : kBlack; }, &first),
            0)
      << first;
  softgdi::DeleteCanvasDC(canvas);
}

TEST_P(FrameAndGrid, StepsLeaveTheDcAsTheyFoundItAndLeakNothing) {
  const Canvas w = LaidOut(GetParam().first, GetParam().second);
  HDC canvas = softgdi::CreateCanvasDC(w.width, w.height);
  const desktop::DcSelection before = desktop::Selection(canvas);
  // Counted once the canvas exists, so its own objects are in both totals; for the same reason it
  // is deleted only after the comparison.
  const desktop::GdiCounts live = desktop::LiveGdiObjects();
  DrawFrame(canvas, w);
  DrawGrid(canvas, w);
  EXPECT_TRUE(desktop::Selection(canvas) == before);
  EXPECT_EQ(desktop::LiveGdiObjects().total(), live.total());
  EXPECT_EQ(desktop::GdiMisuse(), 0);
  softgdi::DeleteCanvasDC(canvas);
}

// Landscape, square and portrait sizes, with and without margins. At 41 x 23 the frame leaves just
// 30 x 12 black pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameAndGrid,
                         ::testing::Values(std::make_pair(1024, 768), std::make_pair(1366, 768),
                                           std::make_pair(1024, 600), std::make_pair(1024, 1024),
                                           std::make_pair(944, 531), std::make_pair(768, 1366),
                                           std::make_pair(41, 23)));

// Where the lines fall: counts and last lines from the worked examples.
struct LineCase {
  int width;
  int height;
  std::vector<int> firstColumns;
  // Lines on the canvas, which is one more than the cells when the closing line fits: 1366 has 28
  // cells and 29 lines, but 1024 has 16 of each because x = 1024 is already outside.
  int columnLines;
  int lastColumn;
  int rowLines;
  int lastRow;
};

TEST(GridLines, CountsAndPositions) {
  const LineCase cases[] = {
      {1024, 768, {0, 64, 128}, 16, 960, 12, 704},    {1366, 768, {11, 59, 107}, 29, 1355, 16, 720},
      {1024, 600, {0, 33, 66}, 32, 1023, 19, 597},    {2560, 1080, {20, 80, 140}, 43, 2540, 18, 1020},
      {1024, 1024, {2, 87, 172}, 13, 1022, 13, 1022}, {944, 531, {8, 37, 66}, 33, 936, 19, 526},
  };
  desktop::StartMachine(testing_desktop::Machine());
  for (const LineCase& c : cases) {
    const Canvas w = LaidOut(c.width, c.height);
    HDC canvas = softgdi::CreateCanvasDC(w.width, w.height);
    DrawGrid(canvas, w);
    const desktop::Image image = desktop::CanvasImage(canvas);
    // A column is a grid line when it is white from top to bottom.
    std::vector<int> columns;
    std::vector<int> rows;
    for (int x = 0; x < image.width; ++x) {
      // Crossing lines whiten single pixels of every column, so only one that is white over its
      // full height counts.
      bool whole = true;
      for (int y = 0; y < image.height && whole; ++y) whole = image.At(x, y) == kWhite;
      if (whole) columns.push_back(x);
    }
    for (int y = 0; y < image.height; ++y) {
      bool whole = true;
      for (int x = 0; x < image.width && whole; ++x) whole = image.At(x, y) == kWhite;
      if (whole) rows.push_back(y);
    }
    // The counts are asserted, not just expected, because begin() + 3 and back() below are
    // undefined on vectors that are too short.
    ASSERT_EQ(static_cast<int>(columns.size()), c.columnLines) << c.width << "x" << c.height;
    ASSERT_EQ(static_cast<int>(rows.size()), c.rowLines) << c.width << "x" << c.height;
    EXPECT_EQ(std::vector<int>(columns.begin(), columns.begin() + 3), c.firstColumns);
    EXPECT_EQ(columns.back(), c.lastColumn);
    EXPECT_EQ(rows.back(), c.lastRow);
    softgdi::DeleteCanvasDC(canvas);
  }
}

}  // namespace
