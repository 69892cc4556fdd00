// The pattern every front end gets against what the window shows.
#include "core/render_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/monitor_picture.h"
#include "core/pattern_layout.h"
#include "pattern/colors.h"
#include "render_monitor.h"

namespace {

TEST(RenderPattern, GivesThePixelsApproximatePixelsAndGridThatTheWindowShows) {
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
      ASSERT_EQ(shown.image.width, size.width);
      ASSERT_EQ(shown.image.height, size.height);
      // What every front end gets: the pixels in a layout of its choice,
      // here the GDI's own colour order, and which pixels are approximate.
      const std::size_t count = shown.image.pixels.size();
      std::vector<COLORREF> pixels(count, RGB(1, 2, 3));
      std::vector<unsigned char> approximate(count, 7);
      pelcor::PatternTarget target;
      target.width = size.width;
      target.height = size.height;
      target.depth = depth;
      target.pixels = reinterpret_cast<unsigned char*>(pixels.data());
      target.bytesPerLine = 4 * size.width;
      target.layout = pelcor::kColorref;
      target.approximate = approximate.data();
      ASSERT_TRUE(pelcor::RenderPattern(target));
      EXPECT_EQ(pixels, shown.image.pixels);
      ASSERT_EQ(shown.image.approximate.size(), count);
      EXPECT_TRUE(std::equal(approximate.begin(), approximate.end(), shown.image.approximate.begin()));
      const pelcor::PatternLayout layout = pelcor::LayoutOfPattern(size.width, size.height);
      const GridLayout& want = shown.canvas.grid;
      const int expected[] = {want.columns,    want.rows,        want.cellWidth, want.cellHeight,
                              want.marginLeft, want.marginRight, want.marginTop, want.marginBottom};
      const int actual[] = {layout.columns,    layout.rows,        layout.cellWidth, layout.cellHeight,
                            layout.marginLeft, layout.marginRight, layout.marginTop, layout.marginBottom};
      EXPECT_TRUE(std::equal(std::begin(actual), std::end(actual), std::begin(expected)));
      EXPECT_EQ(layout.landscape, shown.canvas.landscape);
    }
  }
}

TEST(MonitorPicture, KeepsApproximatePixelsOnlyWhenAskedAndTheyChangeNoPixel) {
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    std::vector<COLORREF> keptTrack;
    std::size_t approximateCount = 0;
    {
      const pelcor::MonitorPicture canvas(1024, 768, depth, true);
      const softgdi::PixelView view = canvas.Pixels();
      const std::size_t count = static_cast<std::size_t>(view.width) * view.height;
      keptTrack.assign(view.pixels, view.pixels + count);
      approximateCount = static_cast<std::size_t>(std::count(view.approximate, view.approximate + count, 1));
    }
    // The circles' outline bands at least.
    EXPECT_GT(approximateCount, 0u);
    const pelcor::MonitorPicture canvas(1024, 768, depth, false);
    const softgdi::PixelView view = canvas.Pixels();
    EXPECT_EQ(view.approximate, nullptr);
    EXPECT_EQ(view.ApproximateRow(0), nullptr);
    EXPECT_TRUE(std::equal(keptTrack.begin(), keptTrack.end(), view.pixels));
  }
}

// An 8-bit display's colormap is shared by every picture the program ever
// shows, and it never needs to start again: each colour of a palette
// canvas is one of the ramp palette's or one of the 20 static colours, the
// same few whatever the monitor's size, far fewer than the 256 cells.
TEST(RenderPattern, EightBitPicturesOfEverySizeFitOneColormap) {
  const int kStaticColors = 20;
  pelcor::SharedColormap colormap;
  const int sizes[][2] = {{1920, 1080}, {1080, 1920}, {2560, 1440}, {1366, 768},
                          {800, 600},   {640, 480},   {9, 9}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size[0]) * size[1]);
    pelcor::PatternTarget target;
    target.width = size[0];
    target.height = size[1];
    target.depth = 8;
    target.pixels = pixels.data();
    target.bytesPerLine = size[0];
    target.layout.bitsPerPixel = 8;
    ASSERT_TRUE(pelcor::RenderPattern(target, &colormap));
  }
  EXPECT_GT(colormap.entries.size(), static_cast<std::size_t>(kRampPaletteSize));
  EXPECT_LE(colormap.entries.size(), static_cast<std::size_t>(kRampPaletteSize + kStaticColors));
  EXPECT_LE(colormap.entries.size(), static_cast<std::size_t>(colormap.cells));
}

// Whatever a target held before (a card's buffer holds what it held last),
// the picture is the same: no pixel is left as it was, nor read into what
// is drawn. Each layout a front end uses, at a padded pitch too.
TEST(RenderPattern, APictureIsTheSameWhateverItsTargetHeldBefore) {
  struct Case {
    const char* what;
    pelcor::PixelLayout layout;
    int depth;
    int bytesPerPixel;
  } cases[] = {
      {"XRGB8888", pelcor::kXrgb8888, 32, 4},
      {"RGBA bytes", pelcor::kRgbaBytes, 32, 4},
      {"RGB565", {16, false, 0xF800, 0x07E0, 0x001F, 0}, 16, 2},
      {"packed 24 bits", {24, false, 0xFF0000, 0x00FF00, 0x0000FF, 0}, 24, 3},
  };
  const int width = 123;
  const int height = 77;
  for (const Case& c : cases) {
    for (const int padding : {0, 4, 64}) {
      SCOPED_TRACE(std::string(c.what) + ", padding " + std::to_string(padding));
      const int bytesPerLine = width * c.bytesPerPixel + padding;
      std::vector<std::vector<unsigned char>> pictures;
      for (const unsigned char garbage : {0x00, 0xFF, 0x5A}) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(bytesPerLine) * height, garbage);
        pelcor::PatternTarget target =
            pelcor::TrueColourTarget(pixels.data(), width, height, bytesPerLine, c.layout);
        target.depth = c.depth;
        ASSERT_TRUE(pelcor::RenderPattern(target));
        // The padding past each row is the caller's: only the rows are
        // compared.
        std::vector<unsigned char> rows;
        for (int y = 0; y < height; ++y) {
          const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
          rows.insert(rows.end(), row, row + width * c.bytesPerPixel);
        }
        pictures.push_back(rows);
      }
      EXPECT_EQ(pictures[0], pictures[1]);
      EXPECT_EQ(pictures[0], pictures[2]);
    }
  }
}

// A row stride wider than the picture (a card pads its pitch) puts each row
// at its stride: the picture is the tightly packed one, row by row.
TEST(RenderPattern, RowsLieAtTheStrideTheTargetGives) {
  const int width = 301;
  const int height = 40;
  std::vector<std::uint32_t> tight(static_cast<std::size_t>(width) * height);
  ASSERT_TRUE(pelcor::RenderPattern(pelcor::TrueColourTarget(reinterpret_cast<unsigned char*>(tight.data()),
                                                             width, height, 4 * width, pelcor::kXrgb8888)));
  const int pitch = 4 * 320;
  std::vector<unsigned char> padded(static_cast<std::size_t>(pitch) * height, 0xAB);
  ASSERT_TRUE(pelcor::RenderPattern(
      pelcor::TrueColourTarget(padded.data(), width, height, pitch, pelcor::kXrgb8888)));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = padded.data() + static_cast<std::size_t>(y) * pitch;
    ASSERT_EQ(std::memcmp(row, tight.data() + static_cast<std::size_t>(y) * width,
                          4 * static_cast<std::size_t>(width)),
              0)
        << "row " << y;
    // What lies past the row is left alone.
    EXPECT_TRUE(std::all_of(row + 4 * width, row + pitch, [](unsigned char b) { return b == 0xAB; }))
        << "row " << y;
  }
}

}  // namespace
