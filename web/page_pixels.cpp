// The web page's one call into the drawing core: the pattern for a canvas
// of width x height device pixels, as a canvas's ImageData holds it.
#include "web/page_pixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/render_pattern.h"

namespace {

// One picture at a time: the page draws a canvas, shows it and only then
// asks for the next, so the memory of the largest screen so far is reused.
// The pattern paints every pixel, so the memory is neither cleared nor
// kept: on a fresh page, before the engine has optimised anything, a
// needless pass over a whole screen costs more than drawing the pattern.
std::uint32_t* PagePixels(std::size_t count) {
  static std::unique_ptr<std::uint32_t[]> pixels;
  static std::size_t capacity = 0;
  if (count > capacity) {
    pixels.reset();
    pixels.reset(new std::uint32_t[count]);
    capacity = count;
  }
  return pixels.get();
}

}  // namespace

extern "C" unsigned char* pelcor_page_pixels(int width, int height) {
  // A screen larger than this is beyond any canvas the browsers allow.
  constexpr int kLargestSide = 32767;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return nullptr;
  std::uint32_t* pixels = PagePixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // ImageData's own bytes. Its alpha, which a canvas honours, is opaque: a
  // transparent pixel would show what lies under it.
  const pelcor::PatternTarget target = pelcor::TrueColourTarget(reinterpret_cast<unsigned char*>(pixels),
                                                                width, height, 4 * width, pelcor::kRgbaBytes);
  if (!pelcor::RenderPattern(target)) return nullptr;
  return target.pixels;
}
