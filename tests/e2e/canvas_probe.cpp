// The canvas of a pattern window as the program's own paint code draws it
// on the display this runs on, read back with GetDIBits. On a palette
// display this is what the canvas holds before the display's own
// conversion: an 8-bit X display dithers what reaches the screen, so a
// screenshot cannot show whether the ramps hit their palette entries.
//
//   canvas_probe.exe WIDTHxHEIGHT OUT.ppm
//
// Writes the canvas as a binary PPM and prints the display's depth:
//   canvas WIDTH HEIGHT BITS_PER_PIXEL
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "window/canvas_cache.h"

namespace {

const char kProbeClass[] = "PelcorCanvasProbe";

int Fail(const char* what) {
  std::fprintf(stderr, "canvas_probe: %s\n", what);
  return 1;
}

bool ParseSize(const char* text, int& width, int& height) {
  char* end = nullptr;
  width = static_cast<int>(std::strtol(text, &end, 10));
  if (end == text || *end != 'x') return false;
  const char* rest = end + 1;
  height = static_cast<int>(std::strtol(rest, &end, 10));
  return end != rest && *end == '\0' && width > 0 && height > 0 && width <= 16384 && height <= 16384;
}

bool WritePpm(const char* path, int width, int height, const std::vector<unsigned char>& bgrx) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  bool written = true;
  for (int y = 0; y < height && written; ++y) {
    const unsigned char* from = &bgrx[static_cast<std::size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      row[3 * x] = from[4 * x + 2];
      row[3 * x + 1] = from[4 * x + 1];
      row[3 * x + 2] = from[4 * x];
    }
    written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  int height = 0;
  if (argc != 3 || !ParseSize(argv[1], width, height)) {
    std::fprintf(stderr, "usage: canvas_probe.exe WIDTHxHEIGHT OUT.ppm\n");
    return 2;
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kProbeClass;
  if (RegisterClassExA(&windowClass) == 0) return Fail("could not register the window class");
  HWND window = CreateWindowExA(0, kProbeClass, "Pelcor canvas probe", WS_POPUP, 0, 0, width, height, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) return Fail("could not create the window");
  ShowWindow(window, SW_SHOW);
  ValidateRect(window, nullptr);

  // The first paint builds the canvas, as a pattern window's does: the ramp
  // palette realised in the window's DC and then in the canvas's.
  HDC screen = GetDC(window);
  const int bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
  CanvasCache canvas(width, height, instance);
  canvas.Paint(screen);
  if (!canvas.IsBuilt()) return Fail("no canvas was built");

  // A later paint into a 32-bit DIB copies the canvas through its palette,
  // without the display in between.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC copyDC = CreateCompatibleDC(screen);
  if (copy == nullptr || copyDC == nullptr) return Fail("could not make the copy's DIB");
  HGDIOBJ initial = SelectObject(copyDC, copy);
  canvas.Paint(copyDC);
  SelectObject(copyDC, initial);

  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  if (GetDIBits(copyDC, copy, 0, height, pixels.data(), &info, DIB_RGB_COLORS) != height) {
    return Fail("GetDIBits read fewer rows than the canvas has");
  }
  if (!WritePpm(argv[2], width, height, pixels)) return Fail("could not write the picture");
  std::printf("canvas %d %d %d\n", width, height, bitsPerPixel);
  std::fflush(stdout);
  DeleteDC(copyDC);
  DeleteObject(copy);
  ReleaseDC(window, screen);
  return 0;
}
