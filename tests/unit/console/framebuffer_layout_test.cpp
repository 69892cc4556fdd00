// How a firmware framebuffer's mode is written in: each channel where the
// kernel says it is, and a colormap's indices at 8 bits.
#include "console/framebuffer_layout.h"

#include <gtest/gtest.h>

namespace {

using console::FramebufferMode;

// Each channel is an offset and a length in bits, counted from the pixel's lowest bit.
// Pseudo-colour is left at the mode's own default.
FramebufferMode TrueColour(unsigned bits, unsigned redOffset, unsigned redLength, unsigned greenOffset,
                           unsigned greenLength, unsigned blueOffset, unsigned blueLength) {
  FramebufferMode mode;
  mode.bitsPerPixel = bits;
  mode.red = {redOffset, redLength};
  mode.green = {greenOffset, greenLength};
  mode.blue = {blueOffset, blueLength};
  return mode;
}

TEST(ConsoleFramebufferLayout, TakesEachChannelWhereTheModeHasIt) {
  // A channel's expected mask is its length in ones, moved up by its offset: RGB565's green, 6
  // bits at 5, is 0x3F << 5 = 0x07E0. The refused rows break one rule each: red and green both
  // start at bit 8, red would end at bit 20 of a 16-bit pixel, or blue has length 0.
  struct Case {
    const char* what;
    FramebufferMode mode;
    bool writable;
    int bits;
    unsigned long red, green, blue;
    // Follows the pixel's width, not the sum of the channel lengths: RGB555 uses 15 bits but
    // expects 16.
    int depth;
  } cases[] = {
      {"32 bits, XRGB", TrueColour(32, 16, 8, 8, 8, 0, 8), true, 32, 0xFF0000, 0xFF00, 0xFF, 32},
      {"24 bits packed", TrueColour(24, 16, 8, 8, 8, 0, 8), true, 24, 0xFF0000, 0xFF00, 0xFF, 24},
      {"RGB565", TrueColour(16, 11, 5, 5, 6, 0, 5), true, 16, 0xF800, 0x07E0, 0x001F, 16},
      {"RGB555 in 16 bits", TrueColour(16, 10, 5, 5, 5, 0, 5), true, 16, 0x7C00, 0x03E0, 0x001F, 16},
      {"32 bits, XBGR", TrueColour(32, 0, 8, 8, 8, 16, 8), true, 32, 0xFF, 0xFF00, 0xFF0000, 32},
      {"channels that overlap", TrueColour(32, 8, 8, 8, 8, 0, 8), false, 0, 0, 0, 0, 0},
      {"a channel beyond the pixel", TrueColour(16, 12, 8, 5, 6, 0, 5), false, 0, 0, 0, 0, 0},
      {"a channel of no bits", TrueColour(32, 16, 8, 8, 0, 0, 8), false, 0, 0, 0, 0, 0},
      {"4 bits", TrueColour(4, 0, 1, 1, 1, 2, 1), false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto layout = console::FramebufferLayout(c.mode);
    // An assertion, because the checks below dereference the layout. Refused rows stop at the next
    // line, so their zeros are never compared.
    ASSERT_EQ(layout.has_value(), c.writable) << c.what;
    if (!layout) continue;
    EXPECT_EQ(layout->bitsPerPixel, c.bits) << c.what;
    EXPECT_FALSE(layout->msbFirst) << c.what;
    EXPECT_EQ(layout->redMask, c.red) << c.what;
    EXPECT_EQ(layout->greenMask, c.green) << c.what;
    EXPECT_EQ(layout->blueMask, c.blue) << c.what;
    EXPECT_EQ(console::FramebufferDepth(c.mode), c.depth) << c.what;
  }
}

TEST(ConsoleFramebufferLayout, EightBitsOfPseudoColourIndexAColormap) {
  FramebufferMode mode;
  mode.bitsPerPixel = 8;
  mode.pseudoColour = true;
  const auto layout = console::FramebufferLayout(mode);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->bitsPerPixel, 8);
  // The OR is zero only when all three masks are, which marks pixels that hold indices instead of
  // channels.
  EXPECT_EQ(layout->redMask | layout->greenMask | layout->blueMask, 0UL);
  EXPECT_EQ(console::FramebufferDepth(mode), 8);
  // Pseudo-colour stays set, so the width alone causes the refusal.
  mode.bitsPerPixel = 4;
  EXPECT_FALSE(console::FramebufferLayout(mode).has_value());
}

// Either a name ending in "drmfb" or a true second argument is enough; an empty name with false is
// not.
TEST(ConsoleFramebufferLayout, ADrmDriversOwnFramebufferIsLeftToItsCard) {
  EXPECT_TRUE(console::IsDrmFramebuffer("virtio_gpudrmfb", false));
  EXPECT_TRUE(console::IsDrmFramebuffer("bochsdrmfb", false));
  EXPECT_TRUE(console::IsDrmFramebuffer("something", true));
  EXPECT_FALSE(console::IsDrmFramebuffer("VESA VGA", false));
  EXPECT_FALSE(console::IsDrmFramebuffer("EFI VGA", false));
  EXPECT_FALSE(console::IsDrmFramebuffer("simple", false));
  EXPECT_FALSE(console::IsDrmFramebuffer("", false));
}

}  // namespace
