// Checks the committed logo bitmaps and the icon by reading the files
// byte by byte, and checks that tools/make_resources.py still draws exactly
// what is committed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// The ordering lets std::set hold colours and the equality lets EXPECT_EQ and Level compare them;
// both look at the same three channels, so they agree on which colours are equal.
struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rgb.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const Rgb kSilver{192, 192, 192};
const Rgb kRed{255, 0, 0};
// From background to full red; each shade is redder than the one before.
const Rgb kLogoLevels[] = {kSilver, {212, 164, 164}, {231, 99, 99}, {239, 49, 49}, kRed};

// PELCOR_SOURCE_DIR must be defined as a string when compiling; it makes the tests independent of
// the folder they are started from.
fs::path SourcePath(const std::string& relative) {
  return fs::path(PELCOR_SOURCE_DIR) / relative;
}

// A file that cannot be opened gives an empty result and no error, so the size checks of the
// callers are what report it.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, as both file formats store numbers: bytes 36 01 (hex) give 0x0136. at() throws
// past the end, so a truncated file fails the test instead of being read out of bounds.
std::uint32_t Le16(const Bytes& d, std::size_t at) {
  return d.at(at) | (d.at(at + 1) << 8);
}
std::uint32_t Le32(const Bytes& d, std::size_t at) {
  return Le16(d, at) | (Le16(d, at + 2) << 16);
}

// An 8-bit Windows bitmap file, read into colour indices, top row first.
struct Bitmap8 {
  int width = 0, height = 0, bitsPerPixel = 0;
  std::uint32_t compression = 0, colorsUsed = 0, sizeImage = 0;
  // In file order, which need not be the order of kLogoLevels; the values in `index` refer to this
  // order.
  std::vector<Rgb> table;
  std::vector<std::uint8_t> index;  // width * height
  // Only the combined position is checked, so x must be below width: x == width would give the
  // first pixel of the next row.
  Rgb At(int x, int y) const { return table.at(index.at(static_cast<std::size_t>(y) * width + x)); }
};

// Fills `out` from a BI_RGB or BI_RLE8 file; returns what is wrong with it, or "".
std::string ParseBitmap(const Bytes& d, Bitmap8& out) {
  // 54 bytes are the 14-byte file header and the 40-byte info header. The size is tested first
  // because d[0] and d[1] are unchecked reads.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return "not a BMP file";
  if (Le32(d, 2) != d.size()) return "file size field does not match the file";
  const std::uint32_t offset = Le32(d, 10);
  if (Le32(d, 14) != 40) return "info header is not 40 bytes";
  out.width = static_cast<std::int32_t>(Le32(d, 18));
  // The cast to a signed type turns a top-down bitmap's height negative, so the test for positive
  // sizes below rejects it.
  out.height = static_cast<std::int32_t>(Le32(d, 22));
  if (Le16(d, 26) != 1) return "planes is not 1";
  out.bitsPerPixel = static_cast<int>(Le16(d, 28));
  out.compression = Le32(d, 30);
  out.sizeImage = Le32(d, 34);
  out.colorsUsed = Le32(d, 46);
  if (out.width <= 0 || out.height <= 0) return "rows must be stored bottom-up";
  if (out.bitsPerPixel != 8) return "not 8 bits per pixel";
  // Zero means the full table for 8 bits per pixel. With 5 colours the pixels must start at 54 + 4
  // * 5 = 74.
  const std::uint32_t colours = out.colorsUsed ? out.colorsUsed : 256;
  if (colours > 256 || offset != 54 + 4 * colours) return "pixels do not follow the colour table";
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = 54 + 4 * i;
    // A table entry is stored as blue, green, red and a reserved byte, hence the reversed offsets.
    out.table.push_back({d.at(at + 2), d.at(at + 1), d.at(at)});
  }
  const int w = out.width, h = out.height;
  out.index.assign(static_cast<std::size_t>(w) * h, 0);
  if (out.compression == 0) {
    // Each stored row is padded to a multiple of 4 bytes: 66 pixels take 68 bytes and 134 take
    // 136.
    const std::size_t stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
    // Demanding the exact size also keeps the unchecked d[] reads in the loop below within the
    // file.
    if (d.size() != offset + stride * h) return "pixel data is not height padded rows";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        out.index[static_cast<std::size_t>(h - 1 - y) * w + x] = d[offset + y * stride + x];
    }
    return "";
  }
  if (out.compression != 1) return "neither BI_RGB nor BI_RLE8";
  if (out.sizeImage != d.size() - offset) return "image size field does not match the RLE data";
  // Index 0 is a valid colour, so `index` alone cannot tell a pixel that was written from one that
  // was skipped.
  std::vector<bool> seen(out.index.size(), false);
  // Here `row` counts from the bottom, as the file does, while `index` starts at the top. Returns
  // false without writing when the position lies past the right edge or above the top row.
  auto put = [&](int x, int row, std::uint8_t value) {
    if (x >= w || row >= h) return false;
    const std::size_t i = static_cast<std::size_t>(h - 1 - row) * w + x;
    out.index[i] = value;
    seen[i] = true;
    return true;
  };
  std::size_t p = offset;
  int x = 0, row = 0;
  for (;;) {
    if (p + 2 > d.size()) return "RLE data runs past the end of the file";
    // A pair with a non-zero count is a run: 05 02 writes colour 2 five times. After a zero count,
    // the value 0 ends the row, 1 ends the bitmap, 2 is a delta, and 3 or more is the number of
    // literal pixels that follow.
    const std::uint8_t count = d[p], value = d[p + 1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i)
        if (!put(x++, row, value)) return "RLE run overflows a row";
    } else if (value == 0) {
      // A row may end early here without an error; the pixels it left out are found by the `seen`
      // check at the end.
      x = 0;
      ++row;
    } else if (value == 1) {
      if (p != d.size()) return "data follows the end of the bitmap";
      break;
    } else if (value == 2) {
      return "RLE delta is not expected here";
    } else {
      if (p + value > d.size()) return "RLE literal runs past the end";
      for (int i = 0; i < value; ++i)
        if (!put(x++, row, d[p + i])) return "RLE literal overflows a row";
      // Literals are padded to an even number of bytes: 3 pixels advance by 4 bytes, 4 pixels also
      // by 4.
      p += value + (value & 1);
    }
  }
  for (bool s : seen)
    if (!s) return "RLE data leaves pixels unset";
  return "";
}

struct LogoCase {
  const char* file;
  int width, height;
};
const LogoCase kLogos[] = {{"res/logo_small.bmp", 66, 36}, {"res/logo_large.bmp", 134, 67}};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the bitmap comes back partly filled, so tests that read pixels first assert the size of `index`.
Bitmap8 LoadLogo(const LogoCase& logo) {
  Bitmap8 bmp;
  const std::string error = ParseBitmap(ReadBytes(SourcePath(logo.file)), bmp);
  EXPECT_EQ(error, "") << logo.file;
  return bmp;
}

// Position in kLogoLevels, from 0 for silver to 4 for full red, or -1 for a colour that is not in
// the list.
int Level(const Rgb& c) {
  for (int i = 0; i < 5; ++i)
    if (kLogoLevels[i] == c) return i;
  return -1;
}

TEST(ResourceFiles, LogoHeadersAndColourTable) {
  for (const LogoCase& logo : kLogos) {
    SCOPED_TRACE(logo.file);
    const Bitmap8 bmp = LoadLogo(logo);
    EXPECT_EQ(bmp.width, logo.width);
    EXPECT_EQ(bmp.height, logo.height);
    EXPECT_EQ(bmp.bitsPerPixel, 8);
    EXPECT_EQ(bmp.compression, 1u) << "BI_RLE8";
    EXPECT_EQ(bmp.colorsUsed, 5u);
    // Compared as sets, so the order of the table is free; together with the count of 5 this also
    // rules out a repeated colour.
    EXPECT_EQ(std::set<Rgb>(bmp.table.begin(), bmp.table.end()),
              std::set<Rgb>(std::begin(kLogoLevels), std::end(kLogoLevels)));
  }
}

TEST(ResourceFiles, LogoPixelsUseAllFiveColoursAndNoOther) {
  for (const LogoCase& logo : kLogos) {
    SCOPED_TRACE(logo.file);
    const Bitmap8 bmp = LoadLogo(logo);
    ASSERT_EQ(bmp.index.size(), static_cast<std::size_t>(logo.width) * logo.height);
    std::set<Rgb> used;
    for (std::uint8_t i : bmp.index) {
      ASSERT_LT(i, bmp.table.size());
      used.insert(bmp.table[i]);
    }
    EXPECT_EQ(used, std::set<Rgb>(std::begin(kLogoLevels), std::end(kLogoLevels)));
  }
}

// Anti-aliasing shades belong on the edges of the letters: every shaded
// pixel touches a pixel that is redder than itself.
TEST(ResourceFiles, LogoShadesOnlyBorderRedderPixels) {
  for (const LogoCase& logo : kLogos) {
    SCOPED_TRACE(logo.file);
    const Bitmap8 bmp = LoadLogo(logo);
    ASSERT_EQ(bmp.index.size(), static_cast<std::size_t>(logo.width) * logo.height);
    for (int y = 0; y < bmp.height; ++y) {
      for (int x = 0; x < bmp.width; ++x) {
        const int level = Level(bmp.At(x, y));
        // Only levels 1 to 3 are shades. Background and full red need no redder neighbour, and
        // unknown colours are left to the test of the colours used.
        if (level <= 0 || level == 4) continue;
        int redder = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // The centre pixel takes part but never counts, since its level is not above itself. A
            // pixel of level 2 needs a neighbour of level 3 or 4, diagonals included.
            if (nx >= 0 && ny >= 0 && nx < bmp.width && ny < bmp.height && Level(bmp.At(nx, ny)) > level)
              ++redder;
          }
        }
        EXPECT_GT(redder, 0) << "stray shade at " << x << "," << y;
      }
    }
  }
}

// Top to bottom: the word LCD, clear rows, a thin rule that has no silver
// from edge to edge, clear rows, the word monitor.
TEST(ResourceFiles, LogoHasThinRuleBetweenTheWords) {
  for (const LogoCase& logo : kLogos) {
    SCOPED_TRACE(logo.file);
    const Bitmap8 bmp = LoadLogo(logo);
    ASSERT_EQ(bmp.index.size(), static_cast<std::size_t>(logo.width) * logo.height);
    std::vector<char> kind;  // ' ' all silver, '=' no silver, 'x' some of each
    for (int y = 0; y < bmp.height; ++y) {
      int silver = 0;
      for (int x = 0; x < bmp.width; ++x) silver += bmp.At(x, y) == kSilver;
      kind.push_back(silver == bmp.width ? ' ' : silver == 0 ? '=' : 'x');
    }
    const std::string rows(kind.begin(), kind.end());
    // The outermost rows without silver. Had a word or a gap come between them, the substring
    // comparison below would find a character other than '='.
    const std::size_t first = rows.find('='), last = rows.rfind('=');
    ASSERT_NE(first, std::string::npos) << "no rule in [" << rows << "]";
    EXPECT_EQ(rows.substr(first, last - first + 1), std::string(last - first + 1, '='))
        << "rule rows must be together";
    EXPECT_LE(last - first + 1, 3u) << "rule is not thin";
    // A row without silver could still hold shades, so each pixel of the rule must be full red.
    for (std::size_t y = first; y <= last; ++y) {
      for (int x = 0; x < bmp.width; ++x)
        EXPECT_EQ(bmp.At(x, static_cast<int>(y)), kRed) << "rule pixel " << x << "," << y;
    }
    const std::string above = rows.substr(0, first), below = rows.substr(last + 1);
    // back() and front() need a non-empty string, so these two must stop the test first.
    ASSERT_FALSE(above.empty());
    ASSERT_FALSE(below.empty());
    EXPECT_EQ(above.back(), ' ') << "LCD touches the rule";
    EXPECT_EQ(below.front(), ' ') << "monitor touches the rule";
    // Each word is several rows tall.
    EXPECT_GE(std::count(above.begin(), above.end(), 'x'), bmp.height / 4);
    // Integer division: at least 7 mixed rows for the 36-row logo and 13 for the 67-row one; the
    // word above the rule needs 9 and 16.
    EXPECT_GE(std::count(below.begin(), below.end(), 'x'), bmp.height / 5);
  }
}

// The order matters: an icon pixel's value is a position in this table, and the file's own table
// is compared entry by entry.
const Rgb kVgaPalette[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

TEST(ResourceFiles, IconIsOne32By32SixteenColourImageWithMask) {
  const Bytes d = ReadBytes(SourcePath("res/pelcor.ico"));
  // 22 bytes are the 6-byte icon header and the single 16-byte directory entry; the image must
  // start right after them.
  ASSERT_GE(d.size(), 22u);
  EXPECT_EQ(Le16(d, 0), 0u);
  EXPECT_EQ(Le16(d, 2), 1u) << "not an icon";
  ASSERT_EQ(Le16(d, 4), 1u) << "exactly one image";
  EXPECT_EQ(d[6], 32);
  EXPECT_EQ(d[7], 32);
  EXPECT_EQ(d[8], 16) << "colour count";
  EXPECT_EQ(Le16(d, 10), 1u) << "planes";
  EXPECT_EQ(Le16(d, 12), 4u) << "bits per pixel";
  const std::uint32_t size = Le32(d, 14), at = Le32(d, 18);
  ASSERT_EQ(at, 22u);
  ASSERT_EQ(at + size, d.size());

  // The parts follow each other: colours at 62, pixels at 126 and mask at 638, in a file of 766
  // bytes. The asserts on offset and size make the unchecked d[] reads below stay inside it.
  const std::size_t palette = at + 40, xorBits = palette + 16 * 4, andBits = xorBits + 32 * 16;
  ASSERT_EQ(size, 40u + 16 * 4 + 32 * 16 + 32 * 4) << "header, colours, 4-bit pixels, 1-bit mask";
  EXPECT_EQ(Le32(d, at), 40u);
  EXPECT_EQ(Le32(d, at + 4), 32u);
  EXPECT_EQ(Le32(d, at + 8), 64u) << "height counts pixels and mask";
  EXPECT_EQ(Le16(d, at + 12), 1u);
  EXPECT_EQ(Le16(d, at + 14), 4u);
  EXPECT_EQ(Le32(d, at + 16), 0u) << "uncompressed";
  for (int i = 0; i < 16; ++i) {
    const Rgb entry{d[palette + 4 * i + 2], d[palette + 4 * i + 1], d[palette + 4 * i]};
    EXPECT_EQ(entry, kVgaPalette[i]) << "palette entry " << i;
  }

  // Rows are stored bottom-up; (x, y) counts from the top left.
  auto transparent = [&](int x, int y) { return (d[andBits + (31 - y) * 4 + x / 8] >> (7 - x % 8)) & 1; };
  // Two pixels share a byte, the left one in the high four bits: x = 5 is the low half of the
  // row's third byte. A row takes 16 bytes, and a mask row 4.
  auto colour = [&](int x, int y) { return (d[xorBits + (31 - y) * 16 + x / 2] >> (x % 2 ? 0 : 4)) & 15; };
  int clear = 0;
  std::set<int> shown;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (transparent(x, y)) {
        ++clear;
        EXPECT_EQ(colour(x, y), 0) << "a transparent pixel must be black or it inverts the screen: " << x
                                   << "," << y;
      } else {
        shown.insert(colour(x, y));
      }
    }
  }
  EXPECT_GT(clear, 0);
  EXPECT_LT(clear, 32 * 32 / 2) << "the monitor fills most of the icon";
  const int corners[][2] = {{0, 0}, {31, 0}, {0, 31}, {31, 31}};
  for (const auto& corner : corners)
    EXPECT_TRUE(transparent(corner[0], corner[1])) << corner[0] << "," << corner[1];
  // Black screen, light grey cabinet, grey patches, red, green, blue bars, white circles.
  for (int index : {0, 7, 8, 9, 10, 12, 15})
    EXPECT_EQ(shown.count(index), 1u) << "colour " << index << " missing";
}

// A scratch folder of this test process's own.
fs::path Scratch(const std::string& name) {
  // The process id keeps tests running at the same time out of each other's folders.
  return fs::path(testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
}

// Runs the resource script with the given arguments; true if it succeeded.
bool RunScript(const fs::path& script, const std::string& args) {
  // The quotes keep a script path with spaces in one piece. `args` reaches the shell as it is, so
  // callers quote paths inside it.
  const std::string command = "python3 '" + script.string() + "' " + args + " >/dev/null 2>&1";
  // A missing python3 also gives a non-zero status and so counts as failure.
  return std::system(command.c_str()) == 0;
}

TEST(ResourceFiles, ScriptRedrawsTheCommittedFiles) {
  EXPECT_TRUE(RunScript(SourcePath("tools/make_resources.py"), "--check"));
}

// --check must notice a changed file: run a copy of the script next to a
// copy of res/ in which one file differs.
TEST(ResourceFiles, ScriptCheckNoticesAChangedFile) {
  const fs::path root = Scratch("pelcor_resource_check");
  // copy_file fails if the target exists, so leftovers of an earlier run must go first.
  fs::remove_all(root);
  fs::create_directories(root / "tools");
  fs::create_directories(root / "res");
  fs::copy_file(SourcePath("tools/make_resources.py"), root / "tools/make_resources.py");
  const char* files[] = {"logo_small.bmp", "logo_large.bmp", "pelcor.ico"};
  for (const char* name : files) fs::copy_file(SourcePath(std::string("res/") + name), root / "res" / name);
  // The untouched copy has to pass, or the failures expected below would prove nothing.
  ASSERT_TRUE(RunScript(root / "tools/make_resources.py", "--check"));
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const fs::path path = root / "res" / name;
    Bytes original = ReadBytes(path), changed = original;
    // One flipped bit leaves the size as it was, so only a comparison of the contents can notice
    // it.
    changed[changed.size() - 1] ^= 1;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the script runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(changed.data()), changed.size());
    EXPECT_FALSE(RunScript(root / "tools/make_resources.py", "--check"));
    // Put back the original so that in the next round only one file differs.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(original.data()), original.size());
  }
  fs::remove_all(root);
}

// The committed run-length encoded logos hold exactly the pixels of the
// plain bitmaps the script draws, in less space.
TEST(ResourceFiles, CommittedLogosHoldThePixelsOfThePlainOnes) {
  const fs::path out = Scratch("pelcor_resource_plain");
  fs::remove_all(out);
  ASSERT_TRUE(RunScript(SourcePath("tools/make_resources.py"), "--plain --out '" + out.string() + "'"));
  for (const LogoCase& logo : kLogos) {
    SCOPED_TRACE(logo.file);
    const Bitmap8 rle = LoadLogo(logo);
    const Bytes data = ReadBytes(out / fs::path(logo.file).filename());
    Bitmap8 plain;
    ASSERT_EQ(ParseBitmap(data, plain), "");
    EXPECT_EQ(plain.compression, 0u);
    // The plain 66x36 logo takes 74 + 68 * 36 = 2522 bytes, so the committed one must stay below
    // 1261.
    EXPECT_LT(ReadBytes(SourcePath(logo.file)).size(), data.size() / 2);
    EXPECT_EQ(rle.width, plain.width);
    EXPECT_EQ(rle.height, plain.height);
    // Tables must match in order too; otherwise equal indices would not mean equal colours.
    EXPECT_EQ(rle.table, plain.table);
    EXPECT_EQ(rle.index, plain.index);
  }
  fs::remove_all(out);
}

}  // namespace
