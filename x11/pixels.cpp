/*
 * Turns a picture of COLORREFs into the bytes of an image, in one of two ways. For true colour,
 * each channel is scaled and packed into its mask. For an indexed display, BuildColormap first
 * gathers the colours, and ConvertIndexed then writes each pixel's place in that list. Both
 * converters check the layout before writing and store through StorePixel.
 */
#include "x11/pixels.h"

#include <algorithm>
#include <unordered_map>

#include "pattern/colors.h"

namespace x11 {

namespace {

// Expects 0 to 255 and a mask of one unbroken run of bits. Mask 0xF800 gives shift 11 and bits 5,
// so 255 becomes 31 and lands as 0xF800.
unsigned long Channel(int value, unsigned long mask) {
  // With no bit set, the search for the lowest one would not end.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  unsigned long scaled = 0;
  if (bits <= 8) {
    scaled = static_cast<unsigned long>(value) >> (8 - bits);
  } else {
    const unsigned long top = (1UL << bits) - 1;
    // Adding 127 rounds to the nearest step: with 10 bits, 128 gives 131071 / 255 = 514.
    scaled = (static_cast<unsigned long>(value) * top + 127) / 255;
  }
  return (scaled << shift) & mask;
}

// A line may be longer than its pixels need; the converters leave that padding unwritten.
bool Writable(const hostwin32::PixelView& picture, const PixelFormat& format, int bytesPerLine) {
  const int bpp = format.bitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  return picture.pixels != nullptr && bytesPerLine >= picture.width * (bpp / 8);
}

}  // namespace

unsigned long TrueColorPixel(COLORREF color, const PixelFormat& format) {
  return Channel(GetRValue(color), format.redMask) | Channel(GetGValue(color), format.greenMask) |
         Channel(GetBValue(color), format.blueMask);
}

void StorePixel(unsigned char* row, int x, int bitsPerPixel, bool msbFirst, unsigned long value) {
  const int bytes = bitsPerPixel / 8;
  unsigned char* p = row + static_cast<std::size_t>(x) * bytes;
  for (int i = 0; i < bytes; ++i) {
    // In 24 bits, 0x123456 starts with byte 0x12 when msbFirst is set and with 0x56 otherwise.
    const int shift = 8 * (msbFirst ? bytes - 1 - i : i);
    p[i] = static_cast<unsigned char>((value >> shift) & 0xFF);
  }
}

bool ConvertTrueColor(const hostwin32::PixelView& picture, const PixelFormat& format, unsigned char* data,
                      int bytesPerLine) {
  if (!Writable(picture, format, bytesPerLine)) return false;
  // The pattern has few colours, so the last one found is usually the next.
  COLORREF last = 0;
  // Converted up front so that the remembered pair already agrees if the picture starts with
  // black.
  unsigned long lastPixel = TrueColorPixel(last, format);
  for (int y = 0; y < picture.height; ++y) {
    const COLORREF* source = picture.Row(y);
    unsigned char* row = data + static_cast<std::size_t>(y) * bytesPerLine;
    for (int x = 0; x < picture.width; ++x) {
      if (source[x] != last) {
        last = source[x];
        lastPixel = TrueColorPixel(last, format);
      }
      StorePixel(row, x, format.bitsPerPixel, format.msbFirst, lastPixel);
    }
  }
  return true;
}

bool BuildColormap(const hostwin32::PixelView& picture, int cells, std::vector<COLORREF>* entries) {
  // The ramps in the ramp palette's order: red, green, blue, grey.
  const bool fresh = entries->empty();
  // Only an empty list gets the ramps. A later call just appends, so colours listed before keep
  // their index.
  for (int ramp = 0; fresh && ramp < 4; ++ramp) {
    for (int k = 0; k < kPaletteLevels; ++k) {
      const int v = PaletteLevel(k);
      entries->push_back(RGB(ramp == 0 || ramp == 3 ? v : 0, ramp == 1 || ramp == 3 ? v : 0,
                             ramp == 2 || ramp == 3 ? v : 0));
    }
  }
  std::unordered_map<COLORREF, bool> listed;
  for (COLORREF c : *entries) listed[c] = true;
  for (int y = 0; y < picture.height; ++y) {
    const COLORREF* row = picture.Row(y);
    for (int x = 0; x < picture.width; ++x) {
      if (listed.emplace(row[x], true).second) entries->push_back(row[x]);
    }
  }
  // On false the surplus colours stay in the list; nothing is taken back.
  return static_cast<int>(entries->size()) <= cells;
}

bool ConvertIndexed(const hostwin32::PixelView& picture, const std::vector<COLORREF>& entries,
                    const PixelFormat& format, unsigned char* data, int bytesPerLine) {
  if (!Writable(picture, format, bytesPerLine)) return false;
  std::unordered_map<COLORREF, unsigned long> index;
  // The first entry of a colour wins: the ramps list black four times.
  for (std::size_t i = entries.size(); i-- > 0;) index[entries[i]] = i;
  COLORREF last = 0;
  unsigned long lastPixel = 0;
  // Black may be missing from the entries, so the first pixel is looked up even when it equals the
  // initial value of last.
  bool known = false;
  for (int y = 0; y < picture.height; ++y) {
    const COLORREF* source = picture.Row(y);
    unsigned char* row = data + static_cast<std::size_t>(y) * bytesPerLine;
    for (int x = 0; x < picture.width; ++x) {
      if (!known || source[x] != last) {
        const auto found = index.find(source[x]);
        // Pixels before the missing colour are already stored, so false can leave data partly
        // written.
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

}  // namespace x11
