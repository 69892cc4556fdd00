// How the host layer reads run-length encoded (BI_RLE8) bitmaps: small
// hand-made streams, loaded through LoadBitmapA from a resource script of
// their own, with the pixels they must give or their refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/simulation.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Index 0 is white so that a pixel the stream skips (black) cannot pass for it.
const COLORREF kTable[] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

// One letter per pixel: W R G B for table entries 0..3, '.' for black.
COLORREF ColourOf(char letter) {
  switch (letter) {
    case 'W':
      return kTable[0];
    case 'R':
      return kTable[1];
    case 'G':
      return kTable[2];
    case 'B':
      return kTable[3];
    default:
      return RGB(0, 0, 0);
  }
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put16(Bytes& d, std::size_t at, std::uint32_t value) {
  d[at] = value & 0xFF;
  d[at + 1] = (value >> 8) & 0xFF;
}
void Put32(Bytes& d, std::size_t at, std::uint32_t value) {
  Put16(d, at, value & 0xFFFF);
  Put16(d, at + 2, value >> 16);
}

// What to spoil in an otherwise good file's headers.
struct HeaderFault {
  std::int32_t storedHeight = 0;  // 0: the true height, bottom-up
  std::uint32_t colorsUsed = 4;
  std::int64_t sizeImageChange = 0;  // added to the stream's true size
};

// A bitmap file: 8 bits per pixel, BI_RLE8, the four-colour table, `stream`.
Bytes Rle8File(int width, int height, const Bytes& stream, const HeaderFault& fault = {}) {
  const std::uint32_t offset = 14 + 40 + 4 * 4;
  Bytes d(offset + stream.size());
  d[0] = 'B';
  d[1] = 'M';
  Put32(d, 2, offset + static_cast<std::uint32_t>(stream.size()));
  Put32(d, 10, offset);
  Put32(d, 14, 40);
  Put32(d, 18, static_cast<std::uint32_t>(width));
  Put32(d, 22, static_cast<std::uint32_t>(fault.storedHeight != 0 ? fault.storedHeight : height));
  Put16(d, 26, 1);
  Put16(d, 28, 8);
  Put32(d, 30, 1);
  Put32(d, 34, static_cast<std::uint32_t>(static_cast<std::int64_t>(stream.size()) + fault.sizeImageChange));
  Put32(d, 46, fault.colorsUsed);
  for (int i = 0; i < 4; ++i) {
    d[54 + 4 * i] = GetBValue(kTable[i]);
    d[54 + 4 * i + 1] = GetGValue(kTable[i]);
    d[54 + 4 * i + 2] = GetRValue(kTable[i]);
  }
  std::copy(stream.begin(), stream.end(), d.begin() + offset);
  return d;
}

// A module whose only resource is bitmap 1, read from a file the test rewrites.
class Rle8Bitmap : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) / ("pelcor_rle8_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "module.rc") << "1 BITMAP \"bitmap.bmp\"\n";
    desktop::MachineConfig config;
    config.resourceScript = (folder_ / "module.rc").string();
    desktop::StartMachine(config);
  }
  void TearDown() override {
    EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
    fs::remove_all(folder_);
  }
  // The bitmap as LoadBitmapA gives it; false if it refuses the file.
  bool LoadImage(const Bytes& file, desktop::Image& image) {
    std::ofstream(folder_ / "bitmap.bmp", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    HBITMAP bitmap = LoadBitmapA(softgdi::ModuleInstance(), MAKEINTRESOURCEA(1));
    if (bitmap == nullptr) return false;
    image = desktop::BitmapImage(bitmap);
    DeleteObject(bitmap);
    return true;
  }
  // The loaded pixels, top row first, as letters; "refused" if it fails to load.
  std::vector<std::string> Load(const Bytes& file) {
    desktop::Image image;
    if (!LoadImage(file, image)) return {"refused"};
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
      std::string row;
      for (int x = 0; x < image.width; ++x) {
        char letter = '?';
        for (char candidate : std::string("WRGB.")) {
          if (ColourOf(candidate) == image.At(x, y)) letter = candidate;
        }
        row += letter;
      }
      rows.push_back(row);
    }
    return rows;
  }
  fs::path folder_;
};

struct StreamCase {
  const char* what;
  int width, height;
  Bytes stream;                   // bottom row first
  std::vector<std::string> rows;  // top row first, or {"refused"}
};

const std::vector<std::string> kRefused = {"refused"};

const StreamCase kStreams[] = {
    {"encoded runs", 4, 2, {2, 1, 2, 2, 0, 0, 4, 3, 0, 1}, {"BBBB", "RRGG"}},
    {"the longest encoded run", 255, 1, {255, 2, 0, 1}, {std::string(255, 'G')}},
    {"odd absolute run and its padding byte", 5, 1, {0, 3, 1, 2, 3, 0, 2, 0, 0, 1}, {"RGBWW"}},
    {"even absolute run has no padding", 4, 1, {0, 4, 1, 2, 3, 1, 0, 1}, {"RGBR"}},
    {"end of line before the row is full", 4, 2, {2, 1, 0, 0, 4, 2, 0, 1}, {"GGGG", "RR.."}},
    {"delta right and up", 4, 3, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}, {"....", "...B", "R..."}},
    {"end of bitmap before the last row", 3, 3, {3, 1, 0, 1}, {"...", "...", "RRR"}},
    {"end of line after the last row", 2, 1, {2, 1, 0, 0, 0, 1}, {"RR"}},
    {"encoded run past the row", 3, 1, {4, 1, 0, 1}, kRefused},
    {"absolute run past the row", 3, 1, {0, 4, 1, 1, 1, 1, 0, 1}, kRefused},
    {"run after end of line on the last row", 2, 1, {2, 1, 0, 0, 1, 1, 0, 1}, kRefused},
    {"no end of bitmap", 2, 1, {2, 1, 0, 0}, kRefused},
    {"data ends inside a pair", 2, 1, {2, 1, 0}, kRefused},
    {"data ends inside an absolute run", 5, 1, {0, 5, 1, 2}, kRefused},
    {"data ends before the padding byte", 3, 1, {0, 3, 1, 2, 3}, kRefused},
    {"delta without its offsets", 3, 1, {0, 2}, kRefused},
    {"delta past the right edge", 3, 2, {0, 2, 4, 0, 0, 1}, kRefused},
    {"delta past the top row", 3, 2, {0, 2, 0, 2, 0, 1}, kRefused},
};

TEST_F(Rle8Bitmap, StreamsGiveTheirPixelsOrAreRefused) {
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(Rle8File(c.width, c.height, c.stream)), c.rows);
  }
}

// A good stream in a file whose headers are wrong about it.
TEST_F(Rle8Bitmap, HeadersThatMisdescribeTheStreamAreRefused) {
  const Bytes stream = {2, 1, 0, 0, 1, 2, 1, 3, 0, 1};
  const struct {
    const char* what;
    HeaderFault fault;
    std::vector<std::string> rows;
  } cases[] = {
      {"nothing wrong", {}, {"GB", "RR"}},
      {"rows stored top-down", {-2, 4, 0}, kRefused},
      {"most negative height", {INT32_MIN, 4, 0}, kRefused},
      {"stream size past the end of the file", {0, 4, 1}, kRefused},
      {"end of bitmap outside the stated stream size", {0, 4, -2}, kRefused},
      {"stream size zero", {0, 4, -static_cast<std::int64_t>(stream.size())}, kRefused},
      {"colour count that overflows 32 bits when multiplied out", {0, 0x40000001u, 0}, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(Rle8File(2, 2, stream, c.fault)), c.rows);
  }
}

// The committed logos, as the program loads them, have exactly the pixels
// of the uncompressed bitmaps that the resource script draws.
TEST_F(Rle8Bitmap, LogosGiveThePixelsOfTheirPlainDrawing) {
  const fs::path plain = folder_ / "plain";
  const std::string command = "python3 '" + std::string(PELCOR_SOURCE_DIR) +
                              "/tools/make_resources.py' --plain --out '" + plain.string() +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"logo_small.bmp", "logo_large.bmp"}) {
    SCOPED_TRACE(name);
    const Bytes committed = ReadBytes(fs::path(PELCOR_SOURCE_DIR) / "res" / name);
    ASSERT_GT(committed.size(), 34u);
    EXPECT_EQ(committed[30], 1) << "BI_RLE8";
    desktop::Image fromRle, fromPlain;
    ASSERT_TRUE(LoadImage(committed, fromRle));
    ASSERT_TRUE(LoadImage(ReadBytes(plain / name), fromPlain));
    EXPECT_GT(fromRle.width, 0);
    EXPECT_EQ(fromRle.width, fromPlain.width);
    EXPECT_EQ(fromRle.height, fromPlain.height);
    EXPECT_TRUE(fromRle.pixels == fromPlain.pixels);
  }
}

}  // namespace
