// The pictures in docs/ must show what the code renders today; `make docs`
// draws them again.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "render_monitor.h"

namespace {

// Decodes each committed picture back to pixels and compares them with a fresh rendering at 32
// bits per pixel. The decoder accepts one narrow form of PNG and gives a reason for whatever else
// it refuses, which the test prints. A file that cannot be opened reads as empty and so fails at
// the signature check. Pixels are collected row by row from the top left, the order the final
// comparison relies on.
std::uint32_t Big32(const std::string& data, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return value;
}

// Reads an 8-bit RGB PNG without interlacing, as pelcor-render writes them.
bool DecodePng(const std::string& data, desktop::Image& image, std::string& error) {
  if (data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    error = "not a PNG";
    return false;
  }
  std::string packed;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12 +
  // length: a 13-byte IHDR at 8 puts the next chunk at 33.
  for (std::size_t at = 8; at + 8 <= data.size();) {
    const std::uint32_t length = Big32(data, at);
    const std::string type = data.substr(at + 4, 4);
    if (type == "IHDR") {
      image.width = static_cast<int>(Big32(data, at + 8));
      image.height = static_cast<int>(Big32(data, at + 12));
      if (data.substr(at + 16, 5) != std::string("\x08\x02\x00\x00\x00", 5)) {
        error = "not 8-bit RGB without interlacing";
        return false;
      }
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so they are joined before
      // inflating.
      packed += data.substr(at + 8, length);
    }
    at += 12 + length;
  }
  // Each row starts with a filter byte: 1920 pixels take 5761 bytes.
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3 + 1;
  std::string raw(stride * image.height, '\0');
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // rawSize goes in as the capacity and comes back as the inflated length, so too much data fails
  // the call and too little fails the comparison.
  if (uncompress(reinterpret_cast<Bytef*>(&raw[0]), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    error = "the image data does not inflate to the picture's size";
    return false;
  }
  image.pixels.clear();
  for (int y = 0; y < image.height; ++y) {
    const std::size_t row = stride * y;
    if (raw[row] != 0) {
      error = "a row uses a PNG filter";
      return false;
    }
    for (int x = 0; x < image.width; ++x) {
      const std::size_t at = row + 1 + 3 * static_cast<std::size_t>(x);
      image.pixels.push_back(RGB(static_cast<unsigned char>(raw[at]), static_cast<unsigned char>(raw[at + 1]),
                                 static_cast<unsigned char>(raw[at + 2])));
    }
  }
  return true;
}

TEST(DocsPictures, MatchWhatTheCodeRenders) {
  const struct {
    const char* file;
    int width;
    int height;
  } pictures[] = {{"docs/pattern-landscape-1920x1080.png", 1920, 1080},
                  {"docs/pattern-portrait-1080x1920.png", 1080, 1920}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.file);
    std::ifstream in(std::string(PELCOR_SOURCE_DIR) + "/" + picture.file, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    desktop::Image committed;
    std::string error;
    ASSERT_TRUE(DecodePng(contents.str(), committed, error)) << error;
    const Rendering rendering = RenderMonitor(picture.width, picture.height, 32);
    // Pixels alone do not tell a picture from one with its sides swapped.
    ASSERT_EQ(committed.width, rendering.image.width);
    ASSERT_EQ(committed.height, rendering.image.height);
    EXPECT_TRUE(committed.pixels == rendering.image.pixels) << "run `make docs` to draw the pictures again";
  }
}

}  // namespace
