#include "core/pixel_layout.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "pattern/colors.h"

namespace pelcor {

namespace {

// Where a channel's mask sits and how wide it is, found once for a picture
// rather than once a colour: the pattern's line fields change colour every
// few pixels.
struct ChannelLayout {
  unsigned long mask = 0;
  int shift = 0;
  int bits = 0;
};

ChannelLayout LayoutOf(unsigned long mask) {
  ChannelLayout layout;
  layout.mask = mask;
  if (mask == 0) return layout;
  while (((mask >> layout.shift) & 1) == 0) ++layout.shift;
  while (((mask >> (layout.shift + layout.bits)) & 1) != 0) ++layout.bits;
  return layout;
}

unsigned long Channel(int value, const ChannelLayout& layout) {
  if (layout.mask == 0) return 0;
  unsigned long scaled = 0;
  if (layout.bits <= 8) {
    scaled = static_cast<unsigned long>(value) >> (8 - layout.bits);
  } else {
    const unsigned long top = (1UL << layout.bits) - 1;
    scaled = (static_cast<unsigned long>(value) * top + 127) / 255;
  }
  return (scaled << layout.shift) & layout.mask;
}

struct TrueColorLayout {
  ChannelLayout red;
  ChannelLayout green;
  ChannelLayout blue;
  unsigned long opaque;
};

TrueColorLayout LayoutOf(const PixelLayout& format) {
  return {LayoutOf(format.redMask), LayoutOf(format.greenMask), LayoutOf(format.blueMask), format.opaqueMask};
}

unsigned long Pixel(COLORREF color, const TrueColorLayout& layout) {
  return Channel(GetRValue(color), layout.red) | Channel(GetGValue(color), layout.green) |
         Channel(GetBValue(color), layout.blue) | layout.opaque;
}

// A colour and its pixel in the image's bytes.
template <int kBytes>
struct ImageColor {
  COLORREF color = 0;
  unsigned char bytes[kBytes] = {};
};

// One width's loop, so that each pixel is a copy of a known size: a
// colour's bytes are worked out once, in the image's byte order whatever
// this machine's, and copied as they are.
template <int kBytes>
void ConvertRows(const softgdi::PixelView& picture, const TrueColorLayout& layout, bool msbFirst,
                 unsigned char* data, int bytesPerLine) {
  // The pattern has few colours, and its line fields alternate between two
  // of them, so the last colour and the one before it are kept.
  ImageColor<kBytes> last;
  StorePixel(last.bytes, 0, kBytes * 8, msbFirst, Pixel(last.color, layout));
  ImageColor<kBytes> before = last;
  for (int y = 0; y < picture.height; ++y) {
    const COLORREF* source = picture.Row(y);
    unsigned char* row = data + static_cast<std::size_t>(y) * bytesPerLine;
    for (int x = 0; x < picture.width; ++x) {
      if (source[x] != last.color) {
        std::swap(last, before);
        if (source[x] != last.color) {
          last.color = source[x];
          StorePixel(last.bytes, 0, kBytes * 8, msbFirst, Pixel(last.color, layout));
        }
      }
      std::memcpy(row + static_cast<std::size_t>(x) * kBytes, last.bytes, kBytes);
    }
  }
}

// A layout whose bytes are the canvas's own colour bytes, R, G and B from the
// lowest up, as a web canvas's ImageData has them, on a machine that keeps
// a colour's lowest byte first. Its pixels are the colours with the opaque
// bits set: a loop so short that even an engine's first, unoptimised code
// runs it quickly, as a page's first picture needs.
bool InCanvasByteOrder(const PixelLayout& format) {
  const std::uint32_t one = 1;
  unsigned char lowest = 0;
  std::memcpy(&lowest, &one, 1);
  return lowest == 1 && format.bitsPerPixel == 32 && !format.msbFirst && format.redMask == 0x0000FFUL &&
         format.greenMask == 0x00FF00UL && format.blueMask == 0xFF0000UL &&
         (format.opaqueMask & 0xFFFFFFUL) == 0;
}

// One row a call, so that a fresh WebAssembly engine, which puts its
// optimised code in place only between calls, copies most rows with it.
[[gnu::noinline]] void CopyRowInCanvasByteOrder(const COLORREF* source, int width, std::uint32_t opaque,
                                                unsigned char* row) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = (source[x] & 0xFFFFFFU) | opaque;
    std::memcpy(row + static_cast<std::size_t>(x) * 4, &pixel, 4);
  }
}

void CopyInCanvasByteOrder(const softgdi::PixelView& picture, std::uint32_t opaque, unsigned char* data,
                           int bytesPerLine) {
  for (int y = 0; y < picture.height; ++y) {
    CopyRowInCanvasByteOrder(picture.Row(y), picture.width, opaque,
                             data + static_cast<std::size_t>(y) * bytesPerLine);
  }
}

bool Writable(const softgdi::PixelView& picture, const PixelLayout& format, int bytesPerLine) {
  const int bpp = format.bitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  return picture.pixels != nullptr && bytesPerLine >= picture.width * (bpp / 8);
}

}  // namespace

std::optional<softgdi::PixelOrder> KeptOrder(const PixelLayout& format) {
  const std::uint32_t one = 1;
  unsigned char lowest = 0;
  std::memcpy(&lowest, &one, 1);
  if (lowest != 1 || format.bitsPerPixel != 32 || format.msbFirst || (format.opaqueMask & 0xFFFFFFUL) != 0 ||
      format.greenMask != 0x00FF00UL) {
    return std::nullopt;
  }
  softgdi::PixelOrder order;
  order.opaque = static_cast<std::uint32_t>(format.opaqueMask);
  if (format.redMask == 0x0000FFUL && format.blueMask == 0xFF0000UL) return order;
  if (format.redMask == 0xFF0000UL && format.blueMask == 0x0000FFUL) {
    order.redBlueSwapped = true;
    return order;
  }
  return std::nullopt;
}

unsigned long TrueColorPixel(COLORREF color, const PixelLayout& format) {
  return Pixel(color, LayoutOf(format));
}

void StorePixel(unsigned char* row, int x, int bitsPerPixel, bool msbFirst, unsigned long value) {
  const int bytes = bitsPerPixel / 8;
  unsigned char* p = row + static_cast<std::size_t>(x) * bytes;
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (msbFirst ? bytes - 1 - i : i);
    p[i] = static_cast<unsigned char>((value >> shift) & 0xFF);
  }
}

bool ConvertTrueColor(const softgdi::PixelView& picture, const PixelLayout& format, unsigned char* data,
                      int bytesPerLine) {
  if (!Writable(picture, format, bytesPerLine)) return false;
  if (InCanvasByteOrder(format)) {
    CopyInCanvasByteOrder(picture, static_cast<std::uint32_t>(format.opaqueMask), data, bytesPerLine);
    return true;
  }
  const TrueColorLayout layout = LayoutOf(format);
  switch (format.bitsPerPixel) {
    case 8:
      ConvertRows<1>(picture, layout, format.msbFirst, data, bytesPerLine);
      break;
    case 16:
      ConvertRows<2>(picture, layout, format.msbFirst, data, bytesPerLine);
      break;
    case 24:
      ConvertRows<3>(picture, layout, format.msbFirst, data, bytesPerLine);
      break;
    default:
      ConvertRows<4>(picture, layout, format.msbFirst, data, bytesPerLine);
      break;
  }
  return true;
}

bool BuildColormap(const softgdi::PixelView& picture, int cells, std::vector<COLORREF>* entries) {
  if (entries->empty()) {
    for (int i = 0; i < kRampPaletteSize; ++i) entries->push_back(RampPaletteColor(i));
  }
  std::unordered_map<COLORREF, bool> listed;
  for (COLORREF c : *entries) listed[c] = true;
  for (int y = 0; y < picture.height; ++y) {
    const COLORREF* row = picture.Row(y);
    for (int x = 0; x < picture.width; ++x) {
      if (listed.emplace(row[x], true).second) entries->push_back(row[x]);
    }
  }
  return static_cast<int>(entries->size()) <= cells;
}

bool ConvertIndexed(const softgdi::PixelView& picture, const std::vector<COLORREF>& entries,
                    const PixelLayout& format, unsigned char* data, int bytesPerLine) {
  if (!Writable(picture, format, bytesPerLine)) return false;
  std::unordered_map<COLORREF, unsigned long> index;
  // The first entry of a colour wins: the ramps list black four times.
  for (std::size_t i = entries.size(); i-- > 0;) index[entries[i]] = i;
  COLORREF last = 0;
  unsigned long lastPixel = 0;
  bool known = false;
  for (int y = 0; y < picture.height; ++y) {
    const COLORREF* source = picture.Row(y);
    unsigned char* row = data + static_cast<std::size_t>(y) * bytesPerLine;
    for (int x = 0; x < picture.width; ++x) {
      if (!known || source[x] != last) {
        const auto found = index.find(source[x]);
        if (found == index.end()) return false;
        last = source[x];
        lastPixel = found->second;
        known = true;
      }
      StorePixel(row, x, format.bitsPerPixel, format.msbFirst, lastPixel);
    }
  }
  return true;
}

}  // namespace pelcor
