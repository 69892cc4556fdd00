// The pattern's pixels in an X image's own format, at each depth.
#include "core/pixel_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/monitor_picture.h"
#include "pattern/colors.h"
#include "render_monitor.h"

namespace {

using pelcor::PixelLayout;

const PixelLayout kXrgb32 = {32, false, 0xFF0000, 0x00FF00, 0x0000FF};
const PixelLayout kXbgr32Msb = {32, true, 0x0000FF, 0x00FF00, 0xFF0000};
const PixelLayout kRgb24 = {24, false, 0xFF0000, 0x00FF00, 0x0000FF};
const PixelLayout kRgb565 = {16, false, 0xF800, 0x07E0, 0x001F};
const PixelLayout kRgb565Msb = {16, true, 0xF800, 0x07E0, 0x001F};
const PixelLayout kRgb555 = {16, false, 0x7C00, 0x03E0, 0x001F};
const PixelLayout kRgb30 = {32, false, 0x3FF00000, 0x000FFC00, 0x000003FF};
const PixelLayout kIndexed = {8, false, 0, 0, 0};
const PixelLayout kOpaqueXrgb32 = {32, false, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
// A web canvas's ImageData: R, G, B, A in memory, the canvas's own colour
// bytes with alpha, which the conversion copies rather than works out.
const PixelLayout kRgba32 = {32, false, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000};
const PixelLayout kRgbx32 = {32, false, 0x0000FF, 0x00FF00, 0xFF0000};

TEST(PixelLayout, EachChannelKeepsItsTopBitsAtItsMask) {
  struct Case {
    const char* name;
    PixelLayout format;
    COLORREF color;
    unsigned long pixel;
  };
  const Case cases[] = {
      {"xRGB", kXrgb32, RGB(0x12, 0x34, 0x56), 0x123456},
      {"xBGR", kXbgr32Msb, RGB(0x12, 0x34, 0x56), 0x563412},
      {"565 white", kRgb565, RGB(255, 255, 255), 0xFFFF},
      {"565 drops low bits", kRgb565, RGB(0x87, 0x43, 0x21), (0x10UL << 11) | (0x10UL << 5) | 0x04},
      {"565 half red", kRgb565, RGB(128, 0, 0), 0x8000},
      {"555 green", kRgb555, RGB(0, 255, 0), 0x03E0},
      {"10 bits a channel", kRgb30, RGB(255, 0, 128), 0x3FF00000UL | 514},
      {"opaque black", kOpaqueXrgb32, RGB(0, 0, 0), 0xFF000000},
      {"opaque colour", kOpaqueXrgb32, RGB(0x12, 0x34, 0x56), 0xFF123456},
      {"RGBA", kRgba32, RGB(0x12, 0x34, 0x56), 0xFF563412},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pelcor::TrueColorPixel(c.color, c.format), c.pixel);
  }
}

// The common layouts go by their bytes in memory, as their readers do: a
// compositor, a canvas's ImageData, and the GDI's colours read back.
TEST(PixelLayout, TheNamedLayoutsPutEachChannelInTheByteTheirNameSays) {
  struct Case {
    const char* name;
    PixelLayout format;
    std::vector<unsigned char> bytes;
  };
  const COLORREF color = RGB(0x12, 0x34, 0x56);
  const Case cases[] = {
      {"XRGB8888", pelcor::kXrgb8888, {0x56, 0x34, 0x12, 0xFF}},
      {"RGBA bytes", pelcor::kRgbaBytes, {0x12, 0x34, 0x56, 0xFF}},
      {"COLORREF", pelcor::kColorref, {0x12, 0x34, 0x56, 0x00}},
  };
  const softgdi::PixelView picture = {1, 1, &color, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> pixel(4, 0xEE);
    ASSERT_TRUE(pelcor::ConvertTrueColor(picture, c.format, pixel.data(), 4));
    EXPECT_EQ(pixel, c.bytes);
  }
  // What the GDI reads back as its own colour on this machine.
  COLORREF readBack = 0;
  ASSERT_TRUE(
      pelcor::ConvertTrueColor(picture, pelcor::kColorref, reinterpret_cast<unsigned char*>(&readBack), 4));
  EXPECT_EQ(readBack, color);
}

TEST(PixelLayout, StoresEachWidthInTheImagesByteOrder) {
  struct Case {
    int bitsPerPixel;
    bool msbFirst;
    unsigned long value;
    std::vector<unsigned char> bytes;  // of pixel 1, after pixel 0
  };
  const Case cases[] = {
      {32, false, 0x11223344, {0x44, 0x33, 0x22, 0x11}},
      {32, true, 0x11223344, {0x11, 0x22, 0x33, 0x44}},
      {24, false, 0x112233, {0x33, 0x22, 0x11}},
      {24, true, 0x112233, {0x11, 0x22, 0x33}},
      {16, false, 0xABCD, {0xCD, 0xAB}},
      {16, true, 0xABCD, {0xAB, 0xCD}},
      {8, false, 0x7F, {0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bitsPerPixel) + (c.msbFirst ? " MSB" : " LSB"));
    std::vector<unsigned char> row(3 * c.bytes.size(), 0xEE);
    pelcor::StorePixel(row.data(), 1, c.bitsPerPixel, c.msbFirst, c.value);
    const std::size_t n = c.bytes.size();
    EXPECT_EQ(std::vector<unsigned char>(row.begin() + n, row.begin() + 2 * n), c.bytes);
    EXPECT_EQ(std::vector<unsigned char>(row.begin(), row.begin() + n), std::vector<unsigned char>(n, 0xEE));
    EXPECT_EQ(std::vector<unsigned char>(row.begin() + 2 * n, row.end()),
              std::vector<unsigned char>(n, 0xEE));
  }
}

// A pixel read back from an image, widened to 8 bits a channel the way an
// X server's screenshot does (the top bits repeated below).
unsigned long LoadPixel(const unsigned char* row, int x, const PixelLayout& format) {
  const int bytes = format.bitsPerPixel / 8;
  unsigned long value = 0;
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (format.msbFirst ? bytes - 1 - i : i);
    value |= static_cast<unsigned long>(row[x * bytes + i]) << shift;
  }
  return value;
}

int Widen(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  const unsigned long v = (pixel & mask) >> shift;
  if (bits >= 8) return static_cast<int>(v >> (bits - 8));
  unsigned long wide = 0;
  for (int filled = 0; filled < 8; filled += bits) wide |= (v << (8 - bits)) >> filled;
  return static_cast<int>(wide & 0xFF);
}

// The whole pattern of a small monitor, converted and read back: every
// pixel is the canvas's colour, and the padding at the end of each row is
// left alone.
TEST(PixelLayout, TrueColorImagesShowTheCanvasExactly) {
  struct Case {
    int canvasBits;
    PixelLayout format;
  };
  const Case cases[] = {{32, kXrgb32},       {32, kXbgr32Msb}, {32, kRgb24},  {16, kRgb565}, {16, kRgb565Msb},
                        {32, kOpaqueXrgb32}, {32, kRgba32},    {16, kRgba32}, {32, kRgbx32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.canvasBits) + " bits into " + std::to_string(c.format.bitsPerPixel) +
                 (c.format.msbFirst ? " MSB" : " LSB"));
    const pelcor::MonitorPicture canvas(160, 120, c.canvasBits, false);
    const softgdi::PixelView view = canvas.Pixels();
    const int bytesPerLine = view.width * c.format.bitsPerPixel / 8 + 5;
    std::vector<unsigned char> data(static_cast<std::size_t>(bytesPerLine) * view.height, 0xA5);
    ASSERT_TRUE(pelcor::ConvertTrueColor(view, c.format, data.data(), bytesPerLine));
    std::set<COLORREF> seen;
    int wrong = 0;
    int padding = 0;
    int notOpaque = 0;
    for (int y = 0; y < view.height; ++y) {
      const unsigned char* row = data.data() + static_cast<std::size_t>(y) * bytesPerLine;
      for (int x = 0; x < view.width; ++x) {
        const unsigned long pixel = LoadPixel(row, x, c.format);
        const COLORREF shown = RGB(Widen(pixel, c.format.redMask), Widen(pixel, c.format.greenMask),
                                   Widen(pixel, c.format.blueMask));
        wrong += shown != view.Row(y)[x];
        notOpaque += (pixel & c.format.opaqueMask) != c.format.opaqueMask;
        seen.insert(view.Row(y)[x]);
      }
      for (int i = view.width * c.format.bitsPerPixel / 8; i < bytesPerLine; ++i) padding += row[i] != 0xA5;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(padding, 0);
    EXPECT_EQ(notOpaque, 0);
    EXPECT_GT(seen.size(), 16u);  // the ramps are there, not just a few colours
  }
}

// Drawn into the image's own memory and converted where it lies, as the
// program does at 32 bits a pixel: the same bytes as from a canvas of its
// own, and the canvas there drew the whole pattern.
TEST(PixelLayout, PicturesDrawnIntoTheImageConvertInPlace) {
  for (const PixelLayout& format : {kXrgb32, kXbgr32Msb, kRgb30, kOpaqueXrgb32, kRgba32}) {
    SCOPED_TRACE(std::to_string(format.redMask) + (format.msbFirst ? " MSB" : " LSB"));
    const int width = 161;
    const int height = 120;
    const int bytesPerLine = 4 * width;
    std::vector<unsigned char> apart(static_cast<std::size_t>(bytesPerLine) * height);
    std::vector<COLORREF> drawnApart;
    {
      const pelcor::MonitorPicture canvas(width, height, 32, false);
      const softgdi::PixelView view = canvas.Pixels();
      drawnApart.assign(view.pixels, view.pixels + static_cast<std::size_t>(width) * height);
      ASSERT_TRUE(pelcor::ConvertTrueColor(view, format, apart.data(), bytesPerLine));
    }
    std::vector<COLORREF> image(static_cast<std::size_t>(width) * height, RGB(1, 2, 3));
    unsigned char* data = reinterpret_cast<unsigned char*>(image.data());
    {
      const pelcor::MonitorPicture canvas(width, height, 32, false, image.data());
      const softgdi::PixelView view = canvas.Pixels();
      ASSERT_EQ(view.pixels, image.data());
      EXPECT_TRUE(std::equal(drawnApart.begin(), drawnApart.end(), image.begin()));
      ASSERT_TRUE(pelcor::ConvertTrueColor(view, format, data, bytesPerLine));
    }
    EXPECT_TRUE(std::equal(apart.begin(), apart.end(), data));
  }
}

TEST(PixelLayout, EightBitImagesIndexTheRampsAndThePatternsColours) {
  const pelcor::MonitorPicture canvas(320, 240, 8, false);
  const softgdi::PixelView view = canvas.Pixels();
  std::vector<COLORREF> entries;
  ASSERT_TRUE(pelcor::BuildColormap(view, 256, &entries));
  ASSERT_GE(entries.size(), 128u);
  ASSERT_LE(entries.size(), 256u);
  // The ramp palette's order: red, green, blue, grey, 32 levels each.
  for (int k = 0; k < kPaletteLevels; ++k) {
    const int v = PaletteLevel(k);
    EXPECT_EQ(entries[k], RGB(v, 0, 0));
    EXPECT_EQ(entries[kPaletteLevels + k], RGB(0, v, 0));
    EXPECT_EQ(entries[2 * kPaletteLevels + k], RGB(0, 0, v));
    EXPECT_EQ(entries[3 * kPaletteLevels + k], RGB(v, v, v));
  }
  for (COLORREF c : kFullColors) EXPECT_NE(std::find(entries.begin(), entries.end(), c), entries.end());

  const int bytesPerLine = view.width + 3;
  std::vector<unsigned char> data(static_cast<std::size_t>(bytesPerLine) * view.height, 0xA5);
  ASSERT_TRUE(pelcor::ConvertIndexed(view, entries, kIndexed, data.data(), bytesPerLine));
  int wrong = 0;
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      wrong += entries[data[static_cast<std::size_t>(y) * bytesPerLine + x]] != view.Row(y)[x];
    }
  }
  EXPECT_EQ(wrong, 0);

  // A second monitor's picture adds only what the first did not have.
  const std::vector<COLORREF> first = entries;
  ASSERT_TRUE(pelcor::BuildColormap(view, 256, &entries));
  EXPECT_EQ(entries, first);
}

// Colours that come back after one or two others, across rows too: each
// pixel still gets its own colour, whatever the conversion remembers of the
// colours before it.
TEST(PixelLayout, ColoursThatComeBackKeepTheirOwnPixels) {
  const COLORREF a = RGB(0x10, 0x20, 0x30);
  const COLORREF b = RGB(0xA0, 0xB0, 0xC0);
  const COLORREF c = RGB(0xFF, 0x00, 0x7F);
  const COLORREF black = RGB(0, 0, 0);
  const COLORREF pixels[] = {a, b, a, b, c, b, c, a, black, a, b, b, c, black, black, c};
  const softgdi::PixelView view = {4, 4, pixels, nullptr};
  for (const PixelLayout& format : {kXrgb32, kXbgr32Msb, kRgb24, kRgb565Msb, kRgb30}) {
    SCOPED_TRACE(std::to_string(format.bitsPerPixel) + (format.msbFirst ? " MSB" : " LSB"));
    const int bytes = format.bitsPerPixel / 8;
    const int bytesPerLine = 4 * bytes + 1;
    std::vector<unsigned char> data(static_cast<std::size_t>(bytesPerLine) * 4, 0xA5);
    ASSERT_TRUE(pelcor::ConvertTrueColor(view, format, data.data(), bytesPerLine));
    std::vector<unsigned char> expected(data.size(), 0xA5);
    for (int i = 0; i < 16; ++i) {
      pelcor::StorePixel(expected.data() + static_cast<std::size_t>(i / 4) * bytesPerLine, i % 4,
                         format.bitsPerPixel, format.msbFirst, pelcor::TrueColorPixel(pixels[i], format));
    }
    EXPECT_EQ(data, expected);
  }
}

TEST(PixelLayout, RefusesWhatItCannotWrite) {
  const COLORREF pixels[4] = {RGB(1, 2, 3), RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 0)};
  const softgdi::PixelView view = {2, 2, pixels, nullptr};
  std::vector<unsigned char> data(64);
  EXPECT_FALSE(pelcor::ConvertTrueColor(view, {12, false, 0xF00, 0x0F0, 0x00F}, data.data(), 8));
  EXPECT_FALSE(pelcor::ConvertTrueColor(view, kXrgb32, data.data(), 7));  // rows shorter than the picture
  EXPECT_TRUE(pelcor::ConvertTrueColor(view, kXrgb32, data.data(), 8));

  // RGB(1, 2, 3) is neither a ramp entry nor listed.
  std::vector<COLORREF> entries;
  EXPECT_FALSE(pelcor::BuildColormap(view, 128, &entries));
  entries.clear();
  ASSERT_TRUE(pelcor::BuildColormap(view, 129, &entries));
  EXPECT_EQ(entries.size(), 129u);
  EXPECT_EQ(entries.back(), RGB(1, 2, 3));
  entries.pop_back();
  EXPECT_FALSE(pelcor::ConvertIndexed(view, entries, kIndexed, data.data(), 2));
}

}  // namespace
