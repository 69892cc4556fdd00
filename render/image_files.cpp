/*
 * Writes an image to an open stdio stream as PNG or binary PPM, pulling the pixels one row at a
 * time through the read callback of RgbRows, so neither writer holds a whole RGB image. Results
 * travel as errno-style numbers: 0 is success, and the first failure is returned at once, leaving
 * what was already written in the file. PPM goes straight through, while PNG needs a seekable
 * stream because the length of its pixel chunk is filled in afterwards.
 */
#include "render/image_files.h"

#include <sys/types.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

const int kPngCompression = 9;
const std::size_t kDeflateBufferSize = 1 << 16;
// The PNG format's limit on a chunk's length.
const std::uint64_t kLargestChunk = 0x7FFFFFFF;

// The lambda takes unsigned char because tolower is undefined for negative values other than EOF,
// which a plain char above 127 can be.
std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The size test must come first: for a text shorter than the suffix the unsigned subtraction would
// wrap.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Clearing errno keeps an older error from being reported; EIO stands in when fwrite falls short
// without setting one.
int WriteBytes(std::FILE* file, const void* data, std::size_t size) {
  errno = 0;
  if (size == 0 || std::fwrite(data, 1, size, file) == size) return 0;
  return errno != 0 ? errno : EIO;
}

std::string BigEndian32(std::uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

uLong Crc(uLong crc, const void* data, std::size_t size) {
  return crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size));
}

// The length counts the data alone, but the CRC covers type and data. The 13 bytes of IHDR thus
// make a chunk of 4 + 4 + 13 + 4 = 25 bytes.
int WriteChunk(std::FILE* file, const char* type, const std::string& data) {
  const std::string typed = std::string(type, 4) + data;
  const std::string chunk = BigEndian32(static_cast<std::uint32_t>(data.size())) + typed +
                            BigEndian32(static_cast<std::uint32_t>(Crc(0, typed.data(), typed.size())));
  return WriteBytes(file, chunk.data(), chunk.size());
}

// Owns a zlib stream set up as compress2 sets it up, so that the pixels
// come out as they did when the whole image was compressed in one call.
class Deflater {
 public:
  // Zeroing the stream gives zlib null allocator hooks, which select its default ones. When the
  // constructor throws, the destructor does not run.
  Deflater() : stream_() {
    if (deflateInit(&stream_, kPngCompression) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Deflates `size` bytes (none to finish) and writes what comes out, also
  // counting its length and CRC.
  int Write(std::FILE* file, const unsigned char* data, std::size_t size, int flush) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    // A completely filled buffer may mean more output is waiting, so the loop runs until deflate
    // leaves room, by which time all the input is consumed. If the output ended exactly at the
    // buffer's end, the extra pass produces 0 bytes and Z_BUF_ERROR, which is harmless.
    do {
      stream_.next_out = out_;
      stream_.avail_out = sizeof(out_);
      if (deflate(&stream_, flush) == Z_STREAM_ERROR) return EINVAL;
      const std::size_t produced = sizeof(out_) - stream_.avail_out;
      crc_ = Crc(crc_, out_, produced);
      length_ += produced;
      if (const int error = WriteBytes(file, out_, produced)) return error;
    } while (stream_.avail_out == 0);
    return 0;
  }
  std::uint64_t Length() const { return length_; }
  uLong Crc32() const { return crc_; }

 private:
  z_stream stream_;
  Bytef out_[kDeflateBufferSize];
  std::uint64_t length_ = 0;
  // Starts from the chunk type, which the CRC covers but which is written without passing through
  // Write.
  uLong crc_ = Crc(0, "IDAT", 4);
};

// The IDAT chunk, deflated as the rows come. Its length leads the chunk but
// is known only at the end, so it goes in last, in its place.
int WritePixelChunk(std::FILE* file, const RgbRows& rows) {
  // Fails on a stream that cannot seek, such as a pipe, before any of this chunk is written.
  const off_t lengthAt = ftello(file);
  if (lengthAt < 0) return errno;
  if (const int error = WriteBytes(file, "\0\0\0\0IDAT", 8)) return error;
  // On the heap because the object contains its 64 KiB output buffer.
  auto deflater = std::make_unique<Deflater>();
  // Byte 0 is the row's filter type and stays 0, since the pixels are read in behind it; a width
  // of 2 gives 7 bytes.
  std::vector<unsigned char> row(1 + static_cast<std::size_t>(rows.width) * 3, 0);  // no filter
  for (int y = 0; y < rows.height; ++y) {
    rows.read(y, row.data() + 1);
    if (const int error = deflater->Write(file, row.data(), row.size(), Z_NO_FLUSH)) return error;
  }
  if (const int error = deflater->Write(file, nullptr, 0, Z_FINISH)) return error;
  // Checked before the length is narrowed to 32 bits below.
  if (deflater->Length() > kLargestChunk) return EFBIG;

  const std::string crc = BigEndian32(static_cast<std::uint32_t>(deflater->Crc32()));
  const std::string length = BigEndian32(static_cast<std::uint32_t>(deflater->Length()));
  // The CRC belongs right after the data, so it is written before the seek back to the length.
  if (const int error = WriteBytes(file, crc.data(), crc.size())) return error;
  if (fseeko(file, lengthAt, SEEK_SET) != 0) return errno;
  if (const int error = WriteBytes(file, length.data(), length.size())) return error;
  // Back to the end, so that the next chunk follows this one.
  return fseeko(file, 0, SEEK_END) != 0 ? errno : 0;
}

int WritePng(std::FILE* file, const RgbRows& rows) {
  std::string header = BigEndian32(static_cast<std::uint32_t>(rows.width)) +
                       BigEndian32(static_cast<std::uint32_t>(rows.height));
  // The explicit count keeps the zero bytes, at the first of which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (const int error = WriteBytes(file, signature.data(), signature.size())) return error;
  if (const int error = WriteChunk(file, "IHDR", header)) return error;
  if (const int error = WritePixelChunk(file, rows)) return error;
  return WriteChunk(file, "IEND", "");
}

int WritePpm(std::FILE* file, const RgbRows& rows) {
  const std::string header =
      "P6\n" + std::to_string(rows.width) + " " + std::to_string(rows.height) + "\n255\n";
  if (const int error = WriteBytes(file, header.data(), header.size())) return error;
  std::vector<unsigned char> row(static_cast<std::size_t>(rows.width) * 3);
  for (int y = 0; y < rows.height; ++y) {
    rows.read(y, row.data());
    if (const int error = WriteBytes(file, row.data(), row.size())) return error;
  }
  return 0;
}

}  // namespace

// Only the ending counts, in either case: "A.PNG" is PNG, "a.png.txt" is unknown.
ImageFormat FormatForPath(const std::string& path) {
  const std::string lower = LowerCase(path);
  if (EndsWith(lower, ".ppm")) return ImageFormat::kPpm;
  if (EndsWith(lower, ".png")) return ImageFormat::kPng;
  return ImageFormat::kUnknown;
}

// The callback keeps the pointer, not the pixels, so the buffer must outlive the returned rows.
// Pixels are four bytes apart and the fourth is skipped.
RgbRows ColorRows(int width, int height, const unsigned char* pixels, int bytesPerLine) {
  return {width, height, [width, pixels, bytesPerLine](int y, unsigned char* rgb) {
            const unsigned char* pixel = pixels + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
            for (int x = 0; x < width; ++x, rgb += 3, pixel += 4) {
              rgb[0] = pixel[0];
              rgb[1] = pixel[1];
              rgb[2] = pixel[2];
            }
          }};
}

// One byte per pixel: nonzero becomes white, zero black. A null buffer gives an all-black image;
// any other must outlive the returned rows.
RgbRows ApproximateRows(int width, int height, const unsigned char* approximate, int bytesPerLine) {
  return {width, height, [width, approximate, bytesPerLine](int y, unsigned char* rgb) {
            const unsigned char* row = approximate != nullptr
                                           ? approximate + static_cast<std::ptrdiff_t>(y) * bytesPerLine
                                           : nullptr;
            for (int x = 0; x < width; ++x, rgb += 3) {
              rgb[0] = rgb[1] = rgb[2] = row != nullptr && row[x] != 0 ? 255 : 0;
            }
          }};
}

// Every format other than kPng, kUnknown included, is written as PPM.
int WriteImage(std::FILE* file, const RgbRows& rows, ImageFormat format) {
  return format == ImageFormat::kPng ? WritePng(file, rows) : WritePpm(file, rows);
}
