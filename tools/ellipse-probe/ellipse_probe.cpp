// ellipse_probe: draws one page of test ellipses full screen, for measuring
// how a real GDI rasterises Ellipse. Built for Windows and run under Wine.
//   ellipse_probe.exe PAGE
// The window is titled "Probe-drawing" until its first paint is done and
// "Probe" after; Esc closes it.
#include <windows.h>

#include <cstdlib>

#include "probe_cases.h"

namespace {

int g_page = 0;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC hdc = BeginPaint(hwnd, &paint);
      probe::DrawPage(hdc, g_page);
      GdiFlush();
      EndPaint(hwnd, &paint);
      SetWindowTextA(hwnd, "Probe");
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  g_page = std::atoi(commandLine);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "EllipseProbe";
  if (!RegisterClassA(&windowClass)) return 1;
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "EllipseProbe", "Probe-drawing", WS_POPUP | WS_VISIBLE, 0, 0,
                              probe::kScreenWidth, probe::kScreenHeight, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;
  SetForegroundWindow(hwnd);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
