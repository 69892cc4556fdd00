/*
 * Checks how a buffer described by width, height, pitch and size becomes a target for drawing. The
 * first test draws the pattern into a padded buffer and into a packed one and compares them row by
 * row, so an error in the pitch shows up as shifted rows or overwritten padding. The second tries
 * sizes at and just below what the rows need.
 */
#include "console/dumb_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace console {
namespace {

TEST(DumbLayout, RowsAreTheKernelsPitchApartNotFourBytesAPixel) {
  // 1366 pixels, a row padded to 1376 (a 64-byte alignment).
  const DumbBuffer padded = {1366, 4, 5504, 5504 * 4};
  // The fill value makes stray writes visible: each row uses 5464 bytes, and the remaining 40 must
  // still hold it after drawing.
  std::vector<unsigned char> memory(padded.size, 0x5A);
  const auto target = DumbTarget(padded, memory.data(), pelcor::kXrgb8888);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->bytesPerLine, 5504);
  EXPECT_EQ(LastPixelOffset(padded), 5504U * 3 + 1365U * 4);
  ASSERT_TRUE(pelcor::RenderPattern(*target));
  // The padding past each row's last pixel is never written.
  for (int y = 0; y < padded.height; ++y) {
    for (std::size_t x = 1366 * 4; x < 5504; ++x) ASSERT_EQ(memory[y * 5504 + x], 0x5A) << y << "," << x;
  }
  // And the picture is the one drawn with packed rows, row by row.
  std::vector<unsigned char> packed(1366 * 4 * 4);
  ASSERT_TRUE(
      pelcor::RenderPattern(pelcor::TrueColourTarget(packed.data(), 1366, 4, 1366 * 4, pelcor::kXrgb8888)));
  // Rows start 5464 bytes apart in packed and 5504 apart in memory, so they cannot be compared as
  // one block.
  for (int y = 0; y < padded.height; ++y) {
    EXPECT_TRUE(std::equal(packed.begin() + y * 1366 * 4, packed.begin() + (y + 1) * 1366 * 4,
                           memory.begin() + y * 5504))
        << "row " << y;
  }
}

TEST(DumbLayout, RefusesABufferTooSmallForItsRows) {
  struct Case {
    const char* what;
    DumbBuffer buffer;
    bool drawable;
  } cases[] = {
      {"packed", {640, 480, 2560, 2560 * 480}, true},
      {"padded", {641, 480, 2816, 2816 * 480}, true},
      {"larger than needed", {640, 480, 2560, 2560 * 480 + 4096}, true},
      {"pitch below 4 bytes a pixel", {640, 480, 2556, 2560 * 480}, false},
      {"size one row short", {640, 480, 2560, 2560 * 479}, false},
      {"size one byte short", {640, 480, 2560, 2560 * 480 - 1}, false},
      {"no rows", {640, 0, 2560, 0}, false},
      {"no width", {0, 480, 0, 0}, false},
      {"pitch beyond any row", {640, 2, 0x80000000U, 0x100000000ULL}, false},
  };
  // One byte is enough because the targets are made but not drawn into.
  unsigned char pixel = 0;
  for (const Case& c : cases)
    EXPECT_EQ(DumbTarget(c.buffer, &pixel, pelcor::kXrgb8888).has_value(), c.drawable) << c.what;
}

}  // namespace
}  // namespace console
