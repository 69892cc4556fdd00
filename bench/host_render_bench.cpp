// The drawing core against a plain fill on the software GDI.
//
//   host_render_bench pattern|floor WIDTHxHEIGHT
//
// One timed run of one monitor of the given size at 32 bits, into a picture
// of four bytes a pixel that the run allocates:
//  - pattern: pelcor::RenderPattern, which is what pelcor-render and the
//    native program draw (without writing a file or showing it).
//  - floor:   the same canvas made the same way, filled black with one
//    FillRect.
// One run a process, as pelcor-render does it: the time goes mostly to the
// pixel memory, and whether the allocator hands out new pages or ones it has
// had before changes the figures more than the drawing does. bench/run.py
// starts it as often as it needs figures.
//
// Prints:  render WIDTH HEIGHT pattern|floor MICROSECONDS
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/size_argument.h"
#include "core/render_pattern.h"
#include "softgdi/softgdi.h"

namespace {

bool RenderPatternInto(Size size, COLORREF* pixels) {
  pelcor::PatternTarget target;
  target.width = size.width;
  target.height = size.height;
  target.pixels = reinterpret_cast<unsigned char*>(pixels);
  target.bytesPerLine = 4 * size.width;
  target.layout = pelcor::kColorref;
  return pelcor::RenderPattern(target);
}

bool DrawFloor(Size size, COLORREF* pixels) {
  HDC canvas = softgdi::CreateCanvasDC(size.width, size.height, pixels);
  if (canvas == nullptr) return false;
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const RECT whole = {0, 0, size.width, size.height};
  FillRect(canvas, &whole, black);
  DeleteObject(black);
  softgdi::DeleteCanvasDC(canvas);
  return true;
}

double TimeRun(bool pattern, Size size) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  const std::unique_ptr<COLORREF[]> pixels(new COLORREF[count]);
  const bool drawn = pattern ? RenderPatternInto(size, pixels.get()) : DrawFloor(size, pixels.get());
  const auto end = std::chrono::steady_clock::now();
  if (!drawn) {
    std::fprintf(stderr, "host_render_bench: the %s run at %dx%d drew nothing\n",
                 pattern ? "pattern" : "floor", size.width, size.height);
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(end - start).count();
}

int Usage() {
  std::fprintf(stderr, "usage: host_render_bench pattern|floor WIDTHxHEIGHT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Size size = {};
  if (argc != 3 || !ParseSize(argv[2], size)) return Usage();
  const bool pattern = std::strcmp(argv[1], "pattern") == 0;
  if (!pattern && std::strcmp(argv[1], "floor") != 0) return Usage();
  const double us = TimeRun(pattern, size);
  std::printf("render %d %d %s %.1f\n", size.width, size.height, pattern ? "pattern" : "floor", us);
  return 0;
}
