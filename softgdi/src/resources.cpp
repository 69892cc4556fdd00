// The module's resources, read from the resource script the GDI's settings
// name, the way a resource compiler reads it: identifiers from the headers
// it #includes, the string table, and the icon and bitmap files
// it names, all relative to the script's own folder. A program that carries
// its resources inside itself gives them as files by path instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "softgdi/internals.h"

namespace softgdi {

namespace {

struct ResourceTable {
  bool loaded = false;
  std::string script;
  std::map<std::string, std::string> files;
  std::string folder;
  std::map<UINT, std::string> strings;
  std::map<UINT, std::string> iconFiles;
  std::map<UINT, std::string> bitmapFiles;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A file the configuration carries is never looked for on the disk, so a
// program with its resources built in reads nothing beside itself.
std::string ReadFile(const std::string& path) {
  const std::map<std::string, std::string>& carried = TheGdi().settings.resourceFiles;
  if (!carried.empty()) {
    auto found = carried.find(path);
    return found == carried.end() ? std::string() : found->second;
  }
  std::string contents;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return contents;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) contents.append(block, got);
  std::fclose(in);
  return contents;
}

// The text's lines, without their line feeds. Split by hand rather than
// with streams, whose locale support would be most of the WebAssembly
// build's size.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The first `count` words of a line, as `>>` reads them: runs of
// characters between white space; empty where the line has fewer.
std::vector<std::string> Words(const std::string& line, std::size_t count) {
  static const char kSpace[] = " \t\r\n\v\f";
  std::vector<std::string> words(count);
  std::size_t at = 0;
  for (std::string& word : words) {
    const std::size_t start = line.find_first_not_of(kSpace, at);
    if (start == std::string::npos) break;
    at = line.find_first_of(kSpace, start);
    if (at == std::string::npos) at = line.size();
    word = line.substr(start, at - start);
  }
  return words;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A quoted rc string: "" stands for one quote.
std::string Unquote(const std::string& text) {
  std::string result;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    result += text[i];
    if (text[i] == '"' && text[i + 1] == '"') ++i;
  }
  return result;
}

bool ParseId(const std::string& token, const std::map<std::string, UINT>& defines, UINT& id) {
  auto found = defines.find(token);
  if (found != defines.end()) {
    id = found->second;
    return true;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(token.c_str(), &end, 0);
  if (token.empty() || *end != '\0') return false;
  id = static_cast<UINT>(value);
  return true;
}

std::map<std::string, UINT> ParseDefines(const std::string& header) {
  std::map<std::string, UINT> defines;
  for (const std::string& line : Lines(header)) {
    const std::vector<std::string> words = Words(line, 3);
    UINT id = 0;
    if (words[0] == "#define" && ParseId(words[2], {}, id)) defines[words[1]] = id;
  }
  return defines;
}

// Headers the script includes that are not there (such as one a build
// generates) only cost their identifiers.
std::map<std::string, UINT> IncludedDefines(const std::string& script, const std::string& folder) {
  std::map<std::string, UINT> defines;
  for (std::string line : Lines(script)) {
    line = Trim(line);
    if (line.rfind("#include", 0) != 0) continue;
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    const std::map<std::string, UINT> found =
        ParseDefines(ReadFile(folder + "/" + line.substr(open + 1, close - open - 1)));
    defines.insert(found.begin(), found.end());
  }
  return defines;
}

// Read again only when the settings name other resources; one a thread, as
// the settings are.
ResourceTable& Table() {
  thread_local ResourceTable table;
  const Settings& settings = TheGdi().settings;
  const std::string& script = settings.resourceScript;
  if (table.loaded && table.script == script && table.files == settings.resourceFiles) return table;
  table = ResourceTable();
  table.loaded = true;
  table.script = script;
  table.files = settings.resourceFiles;
  if (script.empty()) return table;
  table.folder = FolderOf(script);
  const std::string text = ReadFile(script);
  const std::map<std::string, UINT> defines = IncludedDefines(text, table.folder);
  bool inStringTable = false;
  for (std::string line : Lines(text)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line.rfind("//", 0) == 0) continue;
    const std::vector<std::string> words = Words(line, 2);
    const std::string& first = words[0];
    const std::string& second = words[1];
    if (first == "STRINGTABLE") {
      inStringTable = true;
      continue;
    }
    if (inStringTable) {
      if (first == "END" || first == "}") inStringTable = false;
      UINT id = 0;
      const std::size_t quote = line.find('"');
      if (quote != std::string::npos && ParseId(first, defines, id)) {
        table.strings[id] = Unquote(Trim(line.substr(quote)));
      }
      continue;
    }
    UINT id = 0;
    const std::size_t quote = line.find('"');
    if (quote == std::string::npos || !ParseId(first, defines, id)) continue;
    const std::string file = Unquote(Trim(line.substr(quote)));
    if (second == "ICON") table.iconFiles[id] = file;
    if (second == "BITMAP") table.bitmapFiles[id] = file;
  }
  return table;
}

std::uint32_t Read32(const std::string& data, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return value;
}

std::uint16_t Read16(const std::string& data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                    (static_cast<unsigned char>(data[at + 1]) << 8));
}

// BI_RLE8 as the BMP format documents it, rows bottom-up: a pair (n, i)
// paints n pixels of colour i; (0, 0) ends the line, (0, 1) the bitmap,
// (0, 2, dx, dy) moves right and up, and (0, n) for n >= 3 is followed by n
// colours, padded to a 16-bit boundary. A stream that would paint outside
// the bitmap or stops before its end-of-bitmap mark is refused rather than
// guessed at. `put` takes x, the row counted from the bottom and the index.
template <typename Put>
bool DecodeRle8(const std::string& data, std::size_t at, std::size_t end, int width, int height, Put put) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  int x = 0, row = 0;
  auto fits = [&](unsigned count) { return row < height && count <= static_cast<unsigned>(width - x); };
  for (;;) {
    if (end - at < 2) return false;
    const unsigned first = byte(at), second = byte(at + 1);
    at += 2;
    if (first > 0) {
      if (!fits(first)) return false;
      for (unsigned i = 0; i < first; ++i) put(x++, row, second);
    } else if (second == 0) {
      if (row >= height) return false;
      x = 0;
      ++row;
    } else if (second == 1) {
      return true;
    } else if (second == 2) {
      if (end - at < 2) return false;
      x += byte(at);
      row += byte(at + 1);
      at += 2;
      if (x > width || row >= height) return false;
    } else {
      const std::size_t padded = second + (second & 1);
      if (end - at < padded || !fits(second)) return false;
      for (unsigned i = 0; i < second; ++i) put(x++, row, byte(at + i));
      at += padded;
    }
  }
}

// Decodes a Windows bitmap file: 8 bits per pixel, plain or run-length
// encoded, or 24 bits per pixel. Colours come out as RGB.
bool DecodeBitmapFile(const std::string& data, int& width, int& height, std::vector<COLORREF>& pixels) {
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t offset = Read32(data, 10);
  const std::uint32_t headerSize = Read32(data, 14);
  width = static_cast<std::int32_t>(Read32(data, 18));
  // Wide enough that negating the most negative height cannot overflow.
  const std::int64_t rawHeight = static_cast<std::int32_t>(Read32(data, 22));
  const int bits = Read16(data, 28);
  const std::uint32_t compression = Read32(data, 30);
  const std::uint32_t imageSize = Read32(data, 34);
  std::uint32_t colorsUsed = Read32(data, 46);
  const bool bottomUp = rawHeight > 0;
  const std::int64_t rows = bottomUp ? rawHeight : -rawHeight;
  if (headerSize < 40 || width <= 0 || rows <= 0 || width > 4096 || rows > 4096 || offset > data.size()) {
    return false;
  }
  height = static_cast<int>(rows);
  std::vector<COLORREF> table;
  if (bits == 8) {
    if (colorsUsed == 0) colorsUsed = 256;
    const std::size_t tableAt = 14 + static_cast<std::size_t>(headerSize);
    if (colorsUsed > 256 || tableAt + 4 * static_cast<std::size_t>(colorsUsed) > data.size()) return false;
    for (std::uint32_t i = 0; i < colorsUsed; ++i) {
      const std::size_t at = tableAt + 4 * static_cast<std::size_t>(i);
      table.push_back(RGB(static_cast<unsigned char>(data[at + 2]), static_cast<unsigned char>(data[at + 1]),
                          static_cast<unsigned char>(data[at])));
    }
  }
  // Pixels a run-length stream skips stay black, as in a new bitmap.
  pixels.assign(static_cast<std::size_t>(width) * height, RGB(0, 0, 0));
  auto put = [&](int x, int row, COLORREF color) {
    const int y = bottomUp ? height - 1 - row : row;
    if (x >= 0 && x < width && y >= 0 && y < height) pixels[static_cast<std::size_t>(y) * width + x] = color;
  };
  auto entry = [&](unsigned index) { return index < table.size() ? table[index] : RGB(0, 0, 0); };
  if (bits == 8 && compression == 1) {  // BI_RLE8
    // Compressed rows are always stored bottom-up, and the header gives the
    // stream's length.
    if (!bottomUp || imageSize == 0 || imageSize > data.size() - offset) return false;
    return DecodeRle8(data, offset, offset + imageSize, width, height,
                      [&](int x, int row, unsigned index) { put(x, row, entry(index)); });
  }
  if (compression != 0 || (bits != 8 && bits != 24)) return false;
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  if (offset + stride * height > data.size()) return false;
  for (int row = 0; row < height; ++row) {
    const std::size_t rowAt = offset + stride * row;
    for (int x = 0; x < width; ++x) {
      if (bits == 8) {
        put(x, row, entry(static_cast<unsigned char>(data[rowAt + x])));
      } else {
        const std::size_t at = rowAt + 3 * static_cast<std::size_t>(x);
        put(x, row,
            RGB(static_cast<unsigned char>(data[at + 2]), static_cast<unsigned char>(data[at + 1]),
                static_cast<unsigned char>(data[at])));
      }
    }
  }
  return true;
}

}  // namespace

UINT ResourceId(LPCSTR name) {
  return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
}

bool IsIntResource(LPCSTR name) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

bool LoadResourceString(UINT id, std::string& text) {
  auto found = Table().strings.find(id);
  if (found == Table().strings.end()) return false;
  text = found->second;
  return true;
}

bool HasIcon(UINT id) {
  auto found = Table().iconFiles.find(id);
  if (found == Table().iconFiles.end()) return false;
  const std::string data = ReadFile(Table().folder + "/" + found->second);
  return data.size() > 6 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0;
}

bool LoadResourceBitmap(UINT id, Surface& surface) {
  auto found = Table().bitmapFiles.find(id);
  if (found == Table().bitmapFiles.end()) return false;
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  if (!DecodeBitmapFile(ReadFile(Table().folder + "/" + found->second), width, height, pixels)) return false;
  surface.width = width;
  surface.height = height;
  surface.pixels.assign(pixels.begin(), pixels.end());
  return true;
}

}  // namespace softgdi

using namespace softgdi;

// Like a bitmap loaded on Windows, the result is compatible with the display:
// its colours are reduced to the display's depth.
// cppcheck-suppress constParameter ; the signature is the API's
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  const bool allowed = Allowed(GdiCall::LoadBitmapA, {static_cast<int>(ResourceId(name))});
  auto bitmap = std::make_unique<Bitmap>();
  if (!allowed || instance != ModuleInstance() || !IsIntResource(name) ||
      !LoadResourceBitmap(ResourceId(name), bitmap->surface)) {
    return nullptr;
  }
  bitmap->kind = GdiKind::Bitmap;
  bitmap->surface.bitsPerPixel = TheGdi().settings.bitsPerPixel;
  Surface& loaded = bitmap->surface;
  if (TheGdi().settings.markApproximatePixels) loaded.approximate.assign(loaded.pixels.size(), 0);
  for (std::size_t i = 0; i < loaded.pixels.size(); ++i) {
    const COLORREF shown = ResolveColor(nullptr, loaded.pixels[i], loaded.bitsPerPixel);
    // Which static colour a palette display picks for another colour is
    // the platform's choice.
    if (!loaded.approximate.empty() && loaded.bitsPerPixel <= 8 && shown != loaded.pixels[i]) {
      loaded.approximate[i] = 1;
    }
    loaded.pixels[i] = shown;
  }
  return static_cast<HBITMAP>(AddGdiObject(std::move(bitmap)));
}
