/*
 * Turns an image into the bytes of a PPM or PNG file, makes a black and white mask from its
 * approximate flags, and puts bytes on disk. Each encoder builds the whole file in one string, and
 * both append pixels through the same helper, so the two formats carry identical RGB bytes. No
 * state is kept between calls.
 */
#include "tools/render/image_files.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string LowerCase(std::string text) {
  // tolower is undefined for negative values, so each byte passes through unsigned char first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void AppendRgb(std::string& out, COLORREF pixel) {
  out += static_cast<char>(GetRValue(pixel));
  out += static_cast<char>(GetGValue(pixel));
  out += static_cast<char>(GetBValue(pixel));
}

void Append32(std::string& out, std::uint32_t value) {
  // PNG integers are big-endian, so the top byte goes first: 640 becomes 00 00 02 80.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the CRC covers type and data; an empty chunk such as
// IEND still carries both.
void AppendChunk(std::string& out, const char* type, const std::string& data) {
  Append32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  Append32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string EncodePpm(const hostwin32::Image& image) {
  std::string out = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  out.reserve(out.size() + image.pixels.size() * 3);
  for (COLORREF pixel : image.pixels) AppendRgb(out, pixel);
  return out;
}

std::string EncodePng(const hostwin32::Image& image) {
  std::string raw;
  raw.reserve(image.pixels.size() * 3 + static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < image.width; ++x) AppendRgb(raw, image.At(x, y));
  }
  // packedSize goes in as the room available and comes back as the bytes used, hence the resize
  // below.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);

  std::string header;
  Append32(header, static_cast<std::uint32_t>(image.width));
  Append32(header, static_cast<std::uint32_t>(image.height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  AppendChunk(out, "IHDR", header);
  AppendChunk(out, "IDAT", packed);
  AppendChunk(out, "IEND", "");
  return out;
}

}  // namespace

ImageFormat FormatForPath(const std::string& path) {
  const std::string lower = LowerCase(path);
  if (EndsWith(lower, ".ppm")) return ImageFormat::Ppm;
  if (EndsWith(lower, ".png")) return ImageFormat::Png;
  return ImageFormat::Unknown;
}

std::string EncodeImage(const hostwin32::Image& image, ImageFormat format) {
  // Unknown is encoded as PPM too, so a caller that wants to refuse it must check beforehand.
  return format == ImageFormat::Png ? EncodePng(image) : EncodePpm(image);
}

hostwin32::Image ApproximateMask(const hostwin32::Image& image) {
  hostwin32::Image mask;
  mask.width = image.width;
  mask.height = image.height;
  mask.pixels.assign(image.pixels.size(), RGB(0, 0, 0));
  // Pixels beyond the end of the marks stay black, so an image without marks gives an all-black
  // mask.
  for (std::size_t i = 0; i < image.approximate.size() && i < mask.pixels.size(); ++i) {
    if (image.approximate[i]) mask.pixels[i] = RGB(255, 255, 255);
  }
  return mask;
}

bool WriteFileAtomically(const std::string& path, const std::string& contents) {
  const std::string temporary = path + ".partial-" + std::to_string(getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  // Closing flushes what stdio still buffers, so a full disk may show only here; it runs even
  // after a short write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
