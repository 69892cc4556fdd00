// The first paint of a pattern window against the floor, timed with the
// GDI the program runs on (Wine's, under `make bench`).
//
//   first_paint_bench.exe pattern|floor|steps WIDTHxHEIGHT
//
// One paint a process, so that each is a true first paint: a new process,
// whose memory allocator has not yet handed out and taken back a canvas of
// that size (a reused block is already paged in, a new one is not, which
// changes the figures by more than the drawing itself). bench/run.py starts
// it as often as it needs figures. A window of the given size at the top
// left of the screen is created and shown, and then painted for the first
// time, on the clock (QueryPerformanceCounter, stopped once GdiFlush
// returns):
//  - pattern: the program's own canvas cache, as a pattern window's first
//    paint runs it: the layout, the memory DC and its bitmap, the drawing
//    steps and the BitBlt to the window.
//  - floor:   the least a first paint through a canvas can do: the same
//    memory DC and bitmap, one FillRect of the whole canvas, one BitBlt.
// What Wine does afterwards to bring the window's pixels to the X server is
// left out of both. Prints:  paint WIDTH HEIGHT pattern|floor MICROSECONDS
// The process then ends with its window still open: destroying a shown
// window makes Wine wait two seconds for a window manager, and the X
// displays of the benchmarks have none.
//
// steps times the parts of the pattern's first paint instead, one after the
// other: the canvas description, the canvas, and each drawing step of the
// pattern's list in its order (with no palette: the benchmark's display has
// 32 bits a pixel):
//   step WIDTH HEIGHT NAME MICROSECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/size_argument.h"
#include "pattern/canvas.h"
#include "pattern/pattern.h"
#include "window/canvas_cache.h"

namespace {

const char kFloorClass[] = "PelcorBenchFloor";

LARGE_INTEGER g_frequency;

double Microseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  return 1e6 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The window is on the screen, and nothing is left for a WM_PAINT to do:
// the paint that is timed next is its first.
void ShowWithoutPainting(HWND window) {
  ShowWindow(window, SW_SHOW);
  ValidateRect(window, nullptr);
  PumpMessages();
}

// The canvas stays selected into its DC until the process ends, as the
// pattern window keeps its own.
void PaintFloor(HDC paintDC, int width, int height) {
  HDC memDC = CreateCompatibleDC(paintDC);
  HBITMAP bitmap = CreateCompatibleBitmap(paintDC, width, height);
  SelectObject(memDC, bitmap);
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const RECT whole = {0, 0, width, height};
  FillRect(memDC, &whole, black);
  DeleteObject(black);
  BitBlt(paintDC, 0, 0, width, height, memDC, 0, 0, SRCCOPY);
}

// A plain window over the whole size, shown but not painted yet.
HWND CreateShownWindow(HINSTANCE instance, Size size) {
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kFloorClass, "Pelcor bench", WS_POPUP, 0, 0, size.width,
                                size.height, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "first_paint_bench: could not create the window\n");
    std::exit(1);
  }
  ShowWithoutPainting(window);
  return window;
}

double TimePatternPaint(HINSTANCE instance, Size size) {
  HWND window = CreateShownWindow(instance, size);
  CanvasCache canvas(size.width, size.height, instance);
  HDC windowDC = GetDC(window);
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  QueryPerformanceCounter(&start);
  canvas.Paint(windowDC);
  GdiFlush();
  QueryPerformanceCounter(&end);
  ReleaseDC(window, windowDC);
  if (!canvas.IsBuilt()) {
    std::fprintf(stderr, "first_paint_bench: no canvas was built at %dx%d\n", size.width, size.height);
    std::exit(1);
  }
  return Microseconds(start, end);
}

double TimeFloorPaint(HINSTANCE instance, Size size) {
  HWND window = CreateShownWindow(instance, size);
  HDC windowDC = GetDC(window);
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  QueryPerformanceCounter(&start);
  PaintFloor(windowDC, size.width, size.height);
  GdiFlush();
  QueryPerformanceCounter(&end);
  ReleaseDC(window, windowDC);
  return Microseconds(start, end);
}

// The pattern's first paint taken apart: each part on its own clock.
void TimePatternSteps(HINSTANCE instance, Size size) {
  HWND window = CreateShownWindow(instance, size);
  HDC windowDC = GetDC(window);
  // Printed at the end, so that no output is on the clock.
  const int kMaximumLaps = 16;
  const char* names[kMaximumLaps];
  LARGE_INTEGER marks[kMaximumLaps + 1];
  int laps = 0;
  QueryPerformanceCounter(&marks[0]);
  auto lap = [&](const char* name) {
    GdiFlush();
    names[laps] = name;
    QueryPerformanceCounter(&marks[++laps]);
  };
  const Canvas canvas = DescribeCanvas(size.width, size.height, GetDeviceCaps(windowDC, BITSPIXEL), instance);
  lap("layout");
  HDC memDC = CreateCompatibleDC(windowDC);
  HBITMAP bitmap = CreateCompatibleBitmap(windowDC, size.width, size.height);
  HGDIOBJ oldBitmap = SelectObject(memDC, bitmap);
  lap("canvas");
  for (int i = 0; i < kDrawingStepCount; ++i) {
    kDrawingSteps[i].draw(memDC, canvas);
    lap(kDrawingSteps[i].name);
  }
  BitBlt(windowDC, 0, 0, size.width, size.height, memDC, 0, 0, SRCCOPY);
  lap("BitBlt");
  for (int i = 0; i < laps; ++i) {
    std::printf("step %d %d %s %.1f\n", size.width, size.height, names[i],
                Microseconds(marks[i], marks[i + 1]));
  }
  ReleaseDC(window, windowDC);
  SelectObject(memDC, oldBitmap);
  DeleteDC(memDC);
  DeleteObject(bitmap);
}

void RegisterFloorClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
  windowClass.lpszClassName = kFloorClass;
  RegisterClassExA(&windowClass);
}

int Usage() {
  std::fprintf(stderr, "usage: first_paint_bench.exe pattern|floor|steps WIDTHxHEIGHT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Size size = {};
  if (argc != 3 || !ParseSize(argv[2], size)) return Usage();
  const bool pattern = std::strcmp(argv[1], "pattern") == 0;
  const bool floor = std::strcmp(argv[1], "floor") == 0;
  const bool steps = std::strcmp(argv[1], "steps") == 0;
  if (!pattern && !floor && !steps) return Usage();

  QueryPerformanceFrequency(&g_frequency);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterFloorClass(instance);
  if (steps) {
    TimePatternSteps(instance, size);
  } else if (pattern) {
    std::printf("paint %d %d pattern %.1f\n", size.width, size.height, TimePatternPaint(instance, size));
  } else {
    std::printf("paint %d %d floor %.1f\n", size.width, size.height, TimeFloorPaint(instance, size));
  }
  std::fflush(stdout);
  return 0;
}
