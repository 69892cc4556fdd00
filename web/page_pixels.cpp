// The web page's one call into the drawing core: the pattern for a canvas
// of width x height device pixels, as a canvas's ImageData holds it.
#include "web/page_pixels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/render_pattern.h"

namespace {

// One picture at a time: the page draws a canvas, shows it and only then
// asks for the next, so the memory of the largest screen so far is reused.
std::vector<std::uint32_t>& PagePixels() {
  static std::vector<std::uint32_t> pixels;
  return pixels;
}

}  // namespace

extern "C" unsigned char* pelcor_page_pixels(int width, int height) {
  // A screen larger than this is beyond any canvas the browsers allow.
  constexpr int kLargestSide = 32767;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return nullptr;
  std::vector<std::uint32_t>& pixels = PagePixels();
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  pelcor::PatternTarget target;
  target.width = width;
  target.height = height;
  target.depth = 32;
  target.pixels = reinterpret_cast<unsigned char*>(pixels.data());
  target.bytesPerLine = 4 * width;
  // ImageData's own bytes. Its alpha, which a canvas honours, is opaque: a
  // transparent pixel would show what lies under it.
  target.layout = pelcor::kRgbaBytes;
  if (!pelcor::RenderPattern(target)) return nullptr;
  return target.pixels;
}
