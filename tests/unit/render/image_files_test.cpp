// The PPM and PNG encoders that pelcor-render streams its canvas through.
#include "render/image_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/simulation.h"

namespace {

// Colours and approximate pixels from a fixed pseudo-random sequence; `levels` 1 gives a
// flat picture, 256 one that hardly compresses.
desktop::Image Picture(int width, int height, int levels) {
  desktop::Image image;
  image.width = width;
  image.height = height;
  // The seed is fixed and the arithmetic is unsigned 32-bit, which wraps, so each run builds the
  // same picture and a failure can be repeated.
  std::uint32_t state = 12345;
  auto next = [&state, levels]() {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so the upper half is used. The factor
    // spreads the levels over 0 to 255: with 4 levels it is 85, giving 0, 85, 170 and 255; with 1
    // level the remainder is 0, so each value is 0. The max keeps that case from dividing by zero.
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(levels)) *
           (255 / std::max(levels - 1, 1));
  };
  for (int i = 0; i < width * height; ++i) {
    // Red and green are drawn into locals first because C++ leaves the order of evaluating
    // arguments open; several next() calls inside RGB could swap channels between compilers.
    const int red = next();
    const int green = next();
    image.pixels.push_back(RGB(red, green, next()));
    image.approximate.push_back(next() > 200 ? 1 : 0);
  }
  return image;
}

// The encoders' rows over the picture as the core leaves it: four bytes a
// pixel, red first, rows without padding.
RgbRows ColorsOf(const desktop::Image& image) {
  // COLORREF keeps red in its lowest byte, so on a little-endian machine the pixel array already
  // reads red, green, blue, zero.
  return ColorRows(image.width, image.height, reinterpret_cast<const unsigned char*>(image.pixels.data()),
                   4 * image.width);
}

RgbRows ApproximateOf(const desktop::Image& image) {
  // An empty vector's data() need not be null, so the case without approximate pixels is passed as
  // an explicit null.
  return ApproximateRows(image.width, image.height,
                         image.approximate.empty() ? nullptr : image.approximate.data(), image.width);
}

std::string Written(const RgbRows& rows, ImageFormat format) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "no temporary file";
  const int error = WriteImage(file, rows, format);
  std::string contents;
  // A stream that was just written must be repositioned before it is read; rewind also flushes
  // what is still buffered.
  std::rewind(file);
  // The int keeps a 0xFF byte, common in these files, distinct from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) contents += static_cast<char>(c);
  std::fclose(file);
  return error == 0 ? contents : "error " + std::to_string(error);
}

// Most significant byte first, as PNG stores its integers: 300 becomes 00 00 01 2C.
std::string Big32(std::uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

std::string Chunk(const char* type, const std::string& data) {
  // The CRC covers the type and the data but not the length, so those two are joined before it is
  // taken.
  const std::string typed = std::string(type, 4) + data;
  return Big32(static_cast<std::uint32_t>(data.size())) + typed +
         Big32(static_cast<std::uint32_t>(
             crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// The file as one call to compress2 over the whole image makes it, which is
// how pelcor-render's PNGs have always come out.
std::string PngInOneCall(const desktop::Image& image) {
  std::string raw;
  for (int y = 0; y < image.height; ++y) {
    // Each PNG row starts with a filter type byte; 0 means the row is stored unfiltered.
    raw += '\0';
    for (int x = 0; x < image.width; ++x) {
      const COLORREF pixel = image.At(x, y);
      raw += {static_cast<char>(GetRValue(pixel)), static_cast<char>(GetGValue(pixel)),
              static_cast<char>(GetBValue(pixel))};
    }
  }
  // packedSize goes into compress2 as the room available and comes back as the bytes used, hence
  // the resize afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  // The last five bytes are 8 bits a channel, RGB colour, then the default compression, filter and
  // no interlace. The explicit length is needed because the literal contains zero bytes.
  const std::string header = Big32(static_cast<std::uint32_t>(image.width)) +
                             Big32(static_cast<std::uint32_t>(image.height)) +
                             std::string("\x08\x02\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", packed) + Chunk("IEND", "");
}

struct PictureCase {
  int width;
  int height;
  int levels;
};
// The last two compress to more than the encoder's output buffer, several
// times over for the noisy one.
const PictureCase kPictures[] = {{1, 1, 256}, {5, 3, 256}, {7, 2, 1}, {320, 240, 4}, {300, 257, 256}};

TEST(ImageFiles, APngIsTheOneThatCompressingTheWholeImageGives) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const desktop::Image image = Picture(c.width, c.height, c.levels);
    // Byte equality ties the encoder to level 9, unfiltered rows and a single IDAT chunk.
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary files.
    EXPECT_TRUE(Written(ColorsOf(image), ImageFormat::kPng) == PngInOneCall(image));
  }
}

TEST(ImageFiles, APpmIsItsHeaderAndTheRgbOfEveryPixel) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const desktop::Image image = Picture(c.width, c.height, c.levels);
    std::string expected = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
    for (COLORREF pixel : image.pixels) {
      expected += {static_cast<char>(GetRValue(pixel)), static_cast<char>(GetGValue(pixel)),
                   static_cast<char>(GetBValue(pixel))};
    }
    EXPECT_TRUE(Written(ColorsOf(image), ImageFormat::kPpm) == expected);
  }
}

TEST(ImageFiles, TheApproximatePixelsAreWhiteTheRestBlack) {
  desktop::Image image = Picture(37, 11, 256);
  std::string expected = "P6\n37 11\n255\n";
  for (unsigned char approximate : image.approximate)
    expected += std::string(3, approximate != 0 ? '\xff' : '\0');
  // These two checks make sure the picture has both kinds of pixel, so that an all-black or
  // all-white result could not match.
  EXPECT_NE(expected.find('\xff'), std::string::npos);
  EXPECT_NE(expected.find(std::string(3, '\0')), std::string::npos);
  EXPECT_TRUE(Written(ApproximateOf(image), ImageFormat::kPpm) == expected);

  image.approximate.clear();
  const std::string black = "P6\n37 11\n255\n" + std::string(std::size_t{37} * 11 * 3, '\0');
  EXPECT_TRUE(Written(ApproximateOf(image), ImageFormat::kPpm) == black);
}

// A front end's rows may be longer than their pixels: the padding is never
// read as pixels.
TEST(ImageFiles, PaddedRowsGiveTheSameFile) {
  const desktop::Image image = Picture(37, 11, 256);
  const int colorPadding = 12;
  const int approximatePadding = 5;
  std::vector<unsigned char> colors;
  std::vector<unsigned char> approximate;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const COLORREF pixel = image.At(x, y);
      colors.insert(colors.end(), {GetRValue(pixel), GetGValue(pixel), GetBValue(pixel), 0});
      approximate.push_back(image.approximate[static_cast<std::size_t>(y) * image.width + x]);
    }
    // The padding is nonzero in both buffers, so taking it for pixels would change the output: a
    // colour row is 4 * 37 + 12 = 160 bytes, an approximate row 37 + 5 = 42.
    colors.insert(colors.end(), colorPadding, 0x7F);
    approximate.insert(approximate.end(), approximatePadding, 1);
  }
  const int colorLine = 4 * image.width + colorPadding;
  const int approximateLine = image.width + approximatePadding;
  for (ImageFormat format : {ImageFormat::kPpm, ImageFormat::kPng}) {
    EXPECT_TRUE(Written(ColorRows(image.width, image.height, colors.data(), colorLine), format) ==
                Written(ColorsOf(image), format));
    EXPECT_TRUE(Written(ApproximateRows(image.width, image.height, approximate.data(), approximateLine),
                        format) == Written(ApproximateOf(image), format));
  }
}

TEST(ImageFiles, AFailedWriteGivesTheSystemsReason) {
  const desktop::Image image = Picture(64, 64, 256);
  for (ImageFormat format : {ImageFormat::kPpm, ImageFormat::kPng}) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Opening /dev/full succeeds and writing to it fails with ENOSPC. Without a buffer the failure
    // occurs during WriteImage instead of waiting for a later flush or fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(WriteImage(full, ColorsOf(image), format), ENOSPC);
    std::fclose(full);
  }
}

}  // namespace
