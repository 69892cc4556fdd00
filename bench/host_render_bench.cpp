// pelcor-render's drawing on the host layer against a plain fill.
//
//   host_render_bench pattern|floor WIDTHxHEIGHT
//
// One timed run of one monitor of the given size: a new simulated machine,
// the window, its first paint and the read-back of what the monitor shows.
//  - pattern: RenderMonitor, what pelcor-render draws (without the file).
//  - floor:   the same steps, but the first paint only fills the canvas
//    black and copies it to the window: memory DC, bitmap, FillRect, BitBlt.
// One run a process, as pelcor-render does it: the host layer's time goes
// mostly to its pixel buffers, and whether the allocator hands out new pages
// or ones it has had before changes the figures more than the drawing does.
// bench/run.py starts it as often as it needs figures.
//
// Prints:  render WIDTH HEIGHT pattern|floor MICROSECONDS
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/size_argument.h"
#include "desktop/simulation.h"
#include "tools/render/render.h"

namespace {

const char kFloorClass[] = "PelcorBenchFloor";

struct FloorWindow {
  int width;
  int height;
  HDC memDC;
  HBITMAP bitmap;
  HGDIOBJ oldBitmap;
};

void PaintFloor(HDC paintDC, FloorWindow& floor) {
  if (floor.memDC == nullptr) {
    floor.memDC = CreateCompatibleDC(paintDC);
    floor.bitmap = CreateCompatibleBitmap(paintDC, floor.width, floor.height);
    floor.oldBitmap = SelectObject(floor.memDC, floor.bitmap);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    const RECT whole = {0, 0, floor.width, floor.height};
    FillRect(floor.memDC, &whole, black);
    DeleteObject(black);
  }
  BitBlt(paintDC, 0, 0, floor.width, floor.height, floor.memDC, 0, 0, SRCCOPY);
}

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FloorWindow* floor = reinterpret_cast<FloorWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_PAINT) {
    PAINTSTRUCT paint = {};
    HDC paintDC = BeginPaint(window, &paint);
    if (floor != nullptr) PaintFloor(paintDC, *floor);
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_DESTROY && floor != nullptr && floor->memDC != nullptr) {
    SelectObject(floor->memDC, floor->oldBitmap);
    DeleteDC(floor->memDC);
    DeleteObject(floor->bitmap);
    floor->memDC = nullptr;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// RenderMonitor's steps, with the floor's window in place of the pattern's.
desktop::Image RenderFloor(int width, int height) {
  desktop::MachineConfig config;
  config.monitors = {{0, 0, width, height}};
  config.bitsPerPixel = 32;
  config.markApproximatePixels = true;
  desktop::StartMachine(config);

  HINSTANCE instance = softgdi::ModuleInstance();
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = FloorProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
  windowClass.lpszClassName = kFloorClass;
  RegisterClassExA(&windowClass);

  FloorWindow floor = {width, height, nullptr, nullptr, nullptr};
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kFloorClass, "Pelcor floor", WS_POPUP, 0, 0, width, height,
                                nullptr, nullptr, instance, nullptr);
  desktop::Image image;
  if (window == nullptr) return image;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&floor));
  ShowWindow(window, SW_SHOWMAXIMIZED);
  UpdateWindow(window);
  image = desktop::WindowImage(window);
  DestroyWindow(window);
  desktop::StartNewProcess();
  return image;
}

double TimeRun(bool pattern, Size size) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t pixels = 0;
  if (pattern) {
    const Rendering rendering = RenderMonitor(size.width, size.height, 32);
    pixels = rendering.painted ? rendering.image.pixels.size() : 0;
  } else {
    pixels = RenderFloor(size.width, size.height).pixels.size();
  }
  const auto end = std::chrono::steady_clock::now();
  if (pixels != static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
    std::fprintf(stderr, "host_render_bench: the %s run at %dx%d showed no picture\n",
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
