// The pattern for any screen outside Windows: the one entry point that
// every native front end draws through. The pattern is drawn by the same
// code as on Windows, with the software GDI, and handed over in the front
// end's own pixel layout. Where the pattern's grid lies, without drawing
// it, is core/pattern_layout.h.
//
// Any number of calls at once, one a thread: the software GDI the pattern
// is drawn with keeps its objects and settings for each thread apart, so a
// front end may draw its monitors side by side, each on a thread of its
// own, and each picture is exactly the one a single thread draws. Two
// threads must not share a target or a SharedColormap without an order of
// their own. A thread's first call costs a little more than the next (its
// stock objects and the built-in resources read once for it).
//
// A 1920x1080 monitor, for a compositor that takes XRGB8888:
//
//   std::vector<std::uint32_t> pixels(1920 * 1080);
//   pelcor::PatternTarget target;
//   target.width = 1920;
//   target.height = 1080;
//   target.pixels = reinterpret_cast<unsigned char*>(pixels.data());
//   target.bytesPerLine = 4 * 1920;
//   target.layout = pelcor::kXrgb8888;
//   if (!pelcor::RenderPattern(target)) { /* show black, say why */ }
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

// The common layouts. The bytes of a pixel are written in the order that
// msbFirst gives, whatever this machine's own, so each names bytes in
// memory.
//
// XRGB8888, the format every Wayland compositor takes (wl_shm): a
// little-endian 32-bit 0xXXRRGGBB. The unused top byte is set, since some
// readers take it for alpha.
inline constexpr PixelLayout kXrgb8888 = {32, false, 0x00FF0000UL, 0x0000FF00UL, 0x000000FFUL, 0xFF000000UL};
// The bytes R, G, B, A, as a web canvas's ImageData holds them; alpha
// opaque.
inline constexpr PixelLayout kRgbaBytes = {32, false, 0x000000FFUL, 0x0000FF00UL, 0x00FF0000UL, 0xFF000000UL};
// The GDI's own COLORREF, 0x00BBGGRR, in a little-endian machine's memory:
// the bytes R, G, B, 0, for a caller that reads the picture as the GDI's
// colours.
inline constexpr PixelLayout kColorref = {32, false, 0x000000FFUL, 0x0000FF00UL, 0x00FF0000UL, 0};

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
  // Where given, width x height bytes, each set to 1 for an approximate
  // pixel, one whose exact value Windows leaves to the platform, and 0 for
  // the rest.
  unsigned char* approximate = nullptr;
};

// The target for a true-colour picture of the caller's, as a front end that
// owns its memory hands it over: width x height pixels of 32 bits at
// `pixels`, rows bytesPerLine bytes apart, in `layout`, at the depth of
// such a display.
PatternTarget TrueColourTarget(unsigned char* pixels, int width, int height, int bytesPerLine,
                               const PixelLayout& layout);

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
// copy of a picture is ever made. The target is read as well as written,
// so a front end whose target is slow to read (a card's scan-out memory
// behind a write-combining mapping) draws into memory of its own and
// copies the picture in once, at the cost of that second copy.
bool RenderPattern(const PatternTarget& target, SharedColormap* colormap = nullptr);

}  // namespace pelcor

#endif
