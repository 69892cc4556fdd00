/*
 * Checks the grid layout computed for a canvas size, going through DescribeCanvas with nothing
 * drawn. Worked examples fix the exact cells and margins for chosen sizes, and canvases too small
 * for a grid must get an empty layout. For the rest, a set of invariants is tested on every size
 * up to 2048 and on a sample up to 16384. The sweeps give up after about ten failures, which keeps
 * a broken rule from flooding the output.
 */
#include "pattern/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern/canvas.h"

namespace {

struct LayoutCase {
  int width;
  int height;
  // Columns, rows, cell width and height, then the left, right, top and bottom margins.
  GridLayout expected;
};

// Layouts are compared as this text, so a mismatch prints both in full, for example "16x12 cells
// 64x64 margins 0/0/0/0". A field left out here would go unchecked in those comparisons.
std::string Describe(const GridLayout& g) {
  return std::to_string(g.columns) + "x" + std::to_string(g.rows) + " cells " + std::to_string(g.cellWidth) +
         "x" + std::to_string(g.cellHeight) + " margins " + std::to_string(g.marginLeft) + "/" +
         std::to_string(g.marginRight) + "/" + std::to_string(g.marginTop) + "/" +
         std::to_string(g.marginBottom);
}

// A canvas as the window builds it, at a depth that does not matter to the
// layout, with no resources.
Canvas CanvasOfSize(int width, int height) {
  return DescribeCanvas(width, height, 32, nullptr);
}

// Worked examples: square-cell searches that stop or run out, the 18-cell
// rule, the fixed panels (also turned to portrait), and odd spare pixels.
const LayoutCase kWorkedExamples[] = {
    {640, 480, {16, 12, 40, 40, 0, 0, 0, 0}},
    {800, 600, {16, 12, 50, 50, 0, 0, 0, 0}},
    {1024, 768, {16, 12, 64, 64, 0, 0, 0, 0}},
    {1280, 1024, {20, 16, 64, 64, 0, 0, 0, 0}},
    {1366, 768, {28, 16, 48, 48, 11, 11, 0, 0}},
    {1920, 1080, {32, 18, 60, 60, 0, 0, 0, 0}},
    {1920, 1200, {24, 15, 80, 80, 0, 0, 0, 0}},
    {1080, 1920, {18, 32, 60, 60, 0, 0, 0, 0}},
    {1024, 600, {31, 18, 33, 33, 0, 1, 3, 3}},
    {2560, 1080, {42, 18, 60, 60, 20, 20, 0, 0}},
    {1024, 1024, {12, 12, 85, 85, 2, 2, 2, 2}},
    {944, 531, {32, 18, 29, 29, 8, 8, 4, 5}},
    {1360, 768, {28, 16, 48, 48, 8, 8, 0, 0}},
    {848, 480, {21, 12, 40, 40, 4, 4, 0, 0}},
    {768, 1366, {16, 28, 48, 48, 0, 0, 11, 11}},
    {810, 780, {18, 18, 45, 43, 0, 0, 3, 3}},
    // Near misses of the fixed panels are laid out by the rules alone.
    {1368, 768, {32, 18, 42, 42, 12, 12, 6, 6}},
    {1366, 767, {32, 18, 42, 42, 11, 11, 5, 6}},
};

TEST(Layout, WorkedExamples) {
  for (const LayoutCase& c : kWorkedExamples) {
    const Canvas canvas = CanvasOfSize(c.width, c.height);
    EXPECT_EQ(Describe(canvas.grid), Describe(c.expected)) << c.width << "x" << c.height;
    // A square canvas counts as landscape, as 1024 x 1024 shows.
    EXPECT_EQ(canvas.landscape, c.width >= c.height) << c.width << "x" << c.height;
    EXPECT_TRUE(HasGrid(canvas)) << c.width << "x" << c.height;
  }
}

TEST(Layout, CanvasesUnderTenPixelsGetNoGrid) {
  // One side under ten is enough to lose the grid, however long the other is; zero and negative
  // sizes must be accepted too.
  const int sizes[][2] = {{9, 9}, {9, 1000}, {1000, 9}, {1, 1}, {0, 0}, {-5, 100}};
  for (const auto& size : sizes) {
    const Canvas canvas = CanvasOfSize(size[0], size[1]);
    EXPECT_EQ(Describe(canvas.grid), Describe(GridLayout{})) << size[0] << "x" << size[1];
    EXPECT_FALSE(HasGrid(canvas)) << size[0] << "x" << size[1];
  }
}

// The properties every layout has, whatever the size.
::testing::AssertionResult HoldsInvariants(int width, int height) {
  const Canvas canvas = CanvasOfSize(width, height);
  const bool landscape = canvas.landscape;
  const GridLayout& g = canvas.grid;
  auto fail = [&](const char* what) {
    return ::testing::AssertionFailure()
           << width << "x" << height << ": " << what << " (" << Describe(g) << ")";
  };
  if (g.cellWidth < 1 || g.cellHeight < 1) return fail("a cell is empty");
  // Cells and margins must use up the width exactly: at 1024 x 600 that is 0 + 31 * 33 + 1 = 1024.
  if (g.marginLeft + g.columns * g.cellWidth + g.marginRight != width) return fail("columns do not add up");
  if (g.marginTop + g.rows * g.cellHeight + g.marginBottom != height) return fail("rows do not add up");
  // An odd remainder cannot be halved, so one margin is a pixel larger: 531 rows less 18 * 29
  // leave 9, split into 4 above and 5 below.
  const int spareX = g.marginRight - g.marginLeft;
  const int spareY = g.marginBottom - g.marginTop;
  if (spareX < 0 || spareX > 1 || spareY < 0 || spareY > 1)
    return fail("the spare pixel is not right or bottom");
  // The orientation decides which count belongs to the short side; in portrait it is the columns.
  const int shortSide = landscape ? g.rows : g.columns;
  const int longSide = landscape ? g.columns : g.rows;
  // Ten is also the smallest side with a grid, where the cells are down to a single pixel.
  if (shortSide < 10) return fail("fewer than 10 cells on the short side");
  if (longSide < shortSide) return fail("fewer cells on the long side than on the short side");
  return ::testing::AssertionSuccess();
}

TEST(Layout, InvariantsForEverySizeUpTo2048) {
  int failures = 0;
  for (int width = 10; width <= 2048 && failures < 10; ++width) {
    for (int height = 10; height <= 2048 && failures < 10; ++height) {
      const ::testing::AssertionResult result = HoldsInvariants(width, height);
      // Only failures are reported to the framework, as over four million sizes pass through here.
      if (!result) {
        ++failures;
        ADD_FAILURE() << result.message();
      }
    }
  }
}

TEST(Layout, InvariantsForASampleUpTo16384) {
  int failures = 0;
  // Starts just past the exhaustive range. Both steps are odd, so even and odd sizes are both
  // sampled.
  for (int width = 2049; width <= 16384 && failures < 10; width += 37) {
    for (int height = 10; height <= 16384 && failures < 10; height += 41) {
      // Each pair is also tried with its sides swapped, since the loops alone never give a width
      // under 2049. The limit is tested outside this loop, so the count can end at eleven.
      for (const auto& size : {std::make_pair(width, height), std::make_pair(height, width)}) {
        const ::testing::AssertionResult result = HoldsInvariants(size.first, size.second);
        if (!result) {
          ++failures;
          ADD_FAILURE() << result.message();
        }
      }
    }
  }
}

}  // namespace
