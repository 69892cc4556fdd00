// pelcor-render's one canvas against what the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/render/render.h"

namespace {

// Draws each size and depth twice, through RenderMonitor and through a MonitorCanvas that keeps
// marks, and expects equal pixels, marks and layout.
TEST(MonitorCanvas, HoldsThePixelsAndMarksThatTheWindowShows) {
  struct Size {
    int width;
    int height;
  };
  const Size sizes[] = {{1366, 768}, {600, 1024}, {640, 480}, {10, 10}, {9, 9}};
  for (const Size& size : sizes) {
    for (int depth : {8, 16, 24, 32}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " at " +
                   std::to_string(depth));
      const Rendering shown = RenderMonitor(size.width, size.height, depth);
      ASSERT_TRUE(shown.painted);
      const MonitorCanvas canvas(size.width, size.height, depth, true);
      const softgdi::PixelView view = canvas.Pixels();
      // The sizes must agree before the pixels are compared: std::equal reads view.pixels through
      // a bare pointer, for a count taken from the other image.
      ASSERT_EQ(view.width, shown.image.width);
      ASSERT_EQ(view.height, shown.image.height);
      const std::size_t count = shown.image.pixels.size();
      EXPECT_TRUE(std::equal(view.pixels, view.pixels + count, shown.image.pixels.begin()));
      // The pointer is null on a canvas made without marks, so this has to stop the test before
      // the marks are read.
      ASSERT_NE(view.approximate, nullptr);
      ASSERT_EQ(shown.image.approximate.size(), count);
      EXPECT_TRUE(std::equal(view.approximate, view.approximate + count, shown.image.approximate.begin()));
      EXPECT_EQ(LayoutJson(canvas.Description()), LayoutJson(shown.canvas));
    }
  }
}

TEST(MonitorCanvas, KeepsMarksOnlyWhenAskedAndTheyChangeNoPixel) {
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    std::vector<COLORREF> marked;
    std::size_t markCount = 0;
    {
      const MonitorCanvas canvas(1024, 768, depth, true);
      const softgdi::PixelView view = canvas.Pixels();
      const std::size_t count = static_cast<std::size_t>(view.width) * view.height;
      // The pixels are copied out because the first canvas is destroyed at the end of this block,
      // before the second one is made.
      marked.assign(view.pixels, view.pixels + count);
      markCount = static_cast<std::size_t>(std::count(view.approximate, view.approximate + count, 1));
    }
    // The circles' outline bands at least.
    EXPECT_GT(markCount, 0u);
    const MonitorCanvas canvas(1024, 768, depth, false);
    const softgdi::PixelView view = canvas.Pixels();
    EXPECT_EQ(view.approximate, nullptr);
    EXPECT_EQ(view.ApproximateRow(0), nullptr);
    // Both canvases have the same size and depth, so the copy's length also fits the second view.
    EXPECT_TRUE(std::equal(marked.begin(), marked.end(), view.pixels));
  }
}

}  // namespace
