// The web page's floor for `make bench`: the least WebAssembly that fills a
// canvas of a screen's size, one colour, in the layout the page uses.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" unsigned char* floor_pixels(int width, int height) {
  static std::vector<std::uint32_t> pixels;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000U);
  return reinterpret_cast<unsigned char*>(pixels.data());
}
