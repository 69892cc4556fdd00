// Every picture the front ends draw, for a table of sizes, depths and
// layouts, against the hash it had when the drawing core was last changed
// on purpose: a faster core must draw exactly the same bytes. A picture
// that changes on purpose changes its hash here, and `make docs` its
// images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/render_pattern.h"

namespace {

struct Case {
  const char* what;
  int width;
  int height;
  int depth;
  pelcor::PixelLayout layout;
  std::uint64_t hash;
};

// 64-bit FNV-1a.
std::uint64_t Hash(const std::vector<unsigned char>& bytes, std::uint64_t hash = 14695981039346656037ULL) {
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ULL;
  return hash;
}

constexpr pelcor::PixelLayout kXbgr8888 = {32, false, 0x000000FFUL, 0x0000FF00UL, 0x00FF0000UL, 0};
constexpr pelcor::PixelLayout kArgb8888 = {32, false, 0x00FF0000UL, 0x0000FF00UL, 0x000000FFUL, 0xFF000000UL};
constexpr pelcor::PixelLayout kBgrx8888 = {32, false, 0x0000FF00UL, 0x00FF0000UL, 0xFF000000UL, 0};
constexpr pelcor::PixelLayout kX24Lsb = {32, false, 0x00FF0000UL, 0x0000FF00UL, 0x000000FFUL, 0};
constexpr pelcor::PixelLayout kX24Msb = {32, true, 0x00FF0000UL, 0x0000FF00UL, 0x000000FFUL, 0};
constexpr pelcor::PixelLayout kRgb565Lsb = {16, false, 0xF800UL, 0x07E0UL, 0x001FUL, 0};
constexpr pelcor::PixelLayout kRgb565Msb = {16, true, 0xF800UL, 0x07E0UL, 0x001FUL, 0};
constexpr pelcor::PixelLayout kPacked24 = {24, false, 0x00FF0000UL, 0x0000FF00UL, 0x000000FFUL, 0};
constexpr pelcor::PixelLayout kIndices = {8, false, 0, 0, 0, 0};

// The picture's bytes (rows padded to four bytes), and for indices the
// colormap's entries after them.
std::uint64_t Drawn(const Case& c, int padding) {
  const int bytesPerPixel = c.layout.bitsPerPixel / 8;
  const int bytesPerLine = (c.width * bytesPerPixel + 3) / 4 * 4 + padding;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(bytesPerLine) * c.height, 0x5A);
  pelcor::PatternTarget target =
      pelcor::TrueColourTarget(pixels.data(), c.width, c.height, bytesPerLine, c.layout);
  target.depth = c.depth;
  pelcor::SharedColormap colormap;
  const bool indexed = c.layout.redMask == 0;
  if (!pelcor::RenderPattern(target, indexed ? &colormap : nullptr)) return 0;
  // The padding is the caller's and is not part of the picture.
  std::vector<unsigned char> picture;
  for (int y = 0; y < c.height; ++y) {
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
    picture.insert(picture.end(), row, row + c.width * bytesPerPixel);
  }
  for (std::uint32_t entry : colormap.entries) {
    for (int i = 0; i < 4; ++i) picture.push_back(static_cast<unsigned char>(entry >> (8 * i)));
  }
  return Hash(picture);
}

TEST(PictureHashes, EveryLayoutAFrontEndDrawsIsTheSameAsBefore) {
  const Case cases[] = {
#include "picture_hashes.inc"
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.what) + " " + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + " at " + std::to_string(c.depth);
    // Drawn in place (rows of exactly four bytes a pixel where the layout
    // has four) and with rows padded, as a card's pitch may be.
    for (int padding : {0, 64}) {
      const std::uint64_t got = Drawn(c, padding);
      EXPECT_EQ(got, c.hash) << name << " with " << padding << " bytes of padding: 0x" << std::hex << got;
    }
  }
}

}  // namespace
