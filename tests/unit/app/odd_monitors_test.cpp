// Monitors of odd sizes and places: none crashes, every canvas big enough
// for a grid gets its whole pattern, and the drawing stays on the canvas.
#include <gtest/gtest.h>

#include <cstdio>

#include "simulated_desktop.h"

namespace {

struct Box {
  int left, top, right, bottom;
};

// The boxes of the drawing calls in the log: "Rectangle l t r b" and the like.
std::vector<std::pair<std::string, Box>> DrawingBoxes() {
  std::vector<std::pair<std::string, Box>> boxes;
  for (const std::string& call : desktop::CallLog()) {
    char name[32];
    Box box;
    if (std::sscanf(call.c_str(), "%31s %d %d %d %d", name, &box.left, &box.top, &box.right, &box.bottom) !=
        5) {
      continue;
    }
    const std::string kind = name;
    if (kind == "BitBlt") {  // x y width height
      box.right += box.left;
      box.bottom += box.top;
    }
    if (kind == "Rectangle" || kind == "Ellipse" || kind == "FillRect" || kind == "BitBlt") {
      boxes.push_back({call, box});
    }
  }
  return boxes;
}

TEST(OddMonitors, EverySizeRunsAndDrawsItsWholePattern) {
  const int sizes[][2] = {{1, 1},     {9, 9},       {10, 10},     {10, 4000},
                          {4000, 10}, {7680, 4320}, {4320, 7680}, {15360, 8640}};
  for (const auto& size : sizes) {
    const int width = size[0];
    const int height = size[1];
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    desktop::StartMachine(testing_desktop::Machine({{0, 0, width, height}}));
    EXPECT_EQ(testing_desktop::RunProgram({desktop::PressKey(0, VK_ESCAPE)}), 0);
    EXPECT_FALSE(desktop::LoopStarved());
    EXPECT_TRUE(desktop::Windows().empty());
    EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
    EXPECT_EQ(desktop::GdiMisuse(), 0);

    const bool gridded = width >= 10 && height >= 10;
    const std::string frame = "Rectangle 0 0 " + std::to_string(width) + " " + std::to_string(height);
    EXPECT_EQ(desktop::CallsMatching(frame).size(), gridded ? 1u : 0u);
    // Frame, line field and 32 wedge fields; 8 bars and 1040 ramp and grey
    // rectangles; 4 corner circles, the centre circle and 5 discs.
    const std::size_t rectangles = desktop::CallsMatching("Rectangle").size();
    const std::size_t fills = desktop::CallsMatching("FillRect").size();
    const std::size_t ellipses = desktop::CallsMatching("Ellipse").size();
    if (gridded) {
      EXPECT_EQ(rectangles, 34u);
      EXPECT_EQ(fills, 1u + 8 + 1040);  // the black class background first
      EXPECT_EQ(ellipses, 10u);
    } else {
      EXPECT_EQ(rectangles + ellipses, 0u);
    }

    // On canvases where the discs and logos fit, no drawing call reaches
    // past the canvas, but the far step wedges, whose outer outline lies on
    // the grid's edge and so one pixel past a canvas without a margin.
    if (width < 1000 || height < 1000) continue;
    for (const auto& entry : DrawingBoxes()) {
      const Box& box = entry.second;
      const bool inside = box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;
      const bool farWedge = entry.first.rfind("Rectangle", 0) == 0 &&
                            (box.right == width + 1 || box.bottom == height + 1) && box.left >= 0 &&
                            box.top >= 0;
      EXPECT_TRUE(inside || farWedge) << entry.first;
    }
  }
}

}  // namespace
