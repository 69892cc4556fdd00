// The pattern filled into a picture of the front end's own, in place or
// off screen and copied in once: the same picture either way, and black
// where it cannot be drawn.
#include "linux_common/pattern_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(PatternFill, OffScreenGivesThePictureDrawnInPlace) {
  const int width = 640;
  const int height = 360;
  for (const int pitch : {4 * 640, 4 * 704}) {
    SCOPED_TRACE(pitch);
    std::vector<unsigned char> inPlace(static_cast<std::size_t>(pitch) * height, 0x11);
    std::vector<unsigned char> offScreen(inPlace.size(), 0xEE);
    ASSERT_TRUE(linux_common::FillWithPattern(
        pelcor::TrueColourTarget(inPlace.data(), width, height, pitch, pelcor::kXrgb8888), false));
    ASSERT_TRUE(linux_common::FillWithPattern(
        pelcor::TrueColourTarget(offScreen.data(), width, height, pitch, pelcor::kXrgb8888), true));
    for (int y = 0; y < height; ++y) {
      const auto row = static_cast<std::ptrdiff_t>(y) * pitch;
      ASSERT_TRUE(
          std::equal(inPlace.begin() + row, inPlace.begin() + row + 4 * width, offScreen.begin() + row))
          << "row " << y;
    }
  }
}

TEST(PatternFill, APictureThatCannotBeDrawnIsBlack) {
  // A layout the core cannot write: 12 bits a pixel.
  const pelcor::PixelLayout unwritable = {12, false, 0xF00, 0x0F0, 0x00F, 0};
  for (const bool offScreen : {false, true}) {
    std::vector<unsigned char> pixels(4 * 64 * 64, 0x77);
    EXPECT_FALSE(linux_common::FillWithPattern(
        pelcor::TrueColourTarget(pixels.data(), 64, 64, 4 * 64, unwritable), offScreen));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](unsigned char b) { return b == 0; }))
        << offScreen;
  }
}

}  // namespace
