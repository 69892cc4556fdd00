// The pattern for any screen outside Windows: the one entry point that
// every native front end draws through. The pattern is drawn by the same
// code as on Windows, with the software GDI, and handed over in the front
// end's own pixel layout.
#ifndef PELCOR_CORE_RENDER_PATTERN_H
#define PELCOR_CORE_RENDER_PATTERN_H

#include <cstdint>
#include <vector>

namespace pelcor {

// How a front end's pixels are laid out: bits per pixel, byte order, and
// either the channel masks of a true-colour pixel or indices into a
// colormap.
struct PixelLayout {
  int bitsPerPixel = 32;  // 8, 16, 24 or 32
  bool msbFirst = false;
  unsigned long redMask = 0;
  unsigned long greenMask = 0;
  unsigned long blueMask = 0;
  // Bits set in every true-colour pixel: an alpha channel kept opaque, or
  // padding that a reader may take for one.
  unsigned long opaqueMask = 0;
};

// Where the pattern for one monitor goes.
struct PatternTarget {
  int width = 0;
  int height = 0;
  // The monitor's depth as Windows reports it (8, 16, 24 or 32): below 24
  // the pattern takes the colours such a display shows, at 8 its palette.
  int depth = 32;
  unsigned char* pixels = nullptr;  // height rows of bytesPerLine bytes
  int bytesPerLine = 0;
  PixelLayout layout;
  // Where given, width x height bytes, each set to 1 for a pixel whose
  // exact value Windows leaves to the platform, and 0 for the rest.
  unsigned char* approximate = nullptr;
};

// A colormap shared by the pictures of an indexed display: its colours as
// 0x00BBGGRR, by index.
struct SharedColormap {
  int cells = 256;
  std::vector<std::uint32_t> entries;
};

// Draws the pattern for a target.width x target.height monitor into the
// target. With a colormap the pixels are its indices: a new list starts
// with the ramp palette, and the picture's other colours are added, but
// only when they all fit. False, with the colormap unchanged, when the
// layout cannot be written or the colours do not fit. Throws std::bad_alloc
// when the picture does not fit in memory. At 32 bits a pixel with rows of
// 4 x width bytes, the pattern is drawn in the target itself: no second
// copy of a picture is ever made.
bool RenderPattern(const PatternTarget& target, SharedColormap* colormap = nullptr);

// Where the pattern's grid lies on a monitor of that size.
struct PatternLayout {
  int columns;
  int rows;
  int cellWidth;
  int cellHeight;
  int marginLeft;
  int marginRight;
  int marginTop;
  int marginBottom;
  bool landscape;
};
PatternLayout LayoutOfPattern(int width, int height);

}  // namespace pelcor

#endif
