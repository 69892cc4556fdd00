#include "window/pattern_window.h"

namespace {

LRESULT OnPaint(HWND window, PatternWindow* pattern) {
  PAINTSTRUCT paint = {};
  HDC paintDC = BeginPaint(window, &paint);
  if (pattern != nullptr) {
    pattern->Paint(paintDC);
  }
  EndPaint(window, &paint);
  return 0;
}

// Esc closes the window the way Alt+F4 does, through the default WM_CLOSE.
LRESULT OnKeyDown(HWND window, WPARAM key, LPARAM lParam) {
  if (key == VK_ESCAPE) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
  }
  return DefWindowProcA(window, WM_KEYDOWN, key, lParam);
}

// Closing any pattern window ends the program.
LRESULT OnDestroy(PatternWindow* pattern) {
  if (pattern != nullptr) {
    pattern->ReleaseCanvas();
  }
  PostQuitMessage(0);
  return 0;
}

// A click ends the program without destroying the window; the start-up code
// tears the windows down once the message loop has ended.
LRESULT OnLeftButtonDown() {
  PostQuitMessage(0);
  return 0;
}

}  // namespace

LRESULT CALLBACK PatternWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PatternWindow* pattern = reinterpret_cast<PatternWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT:
      return OnPaint(window, pattern);
    case WM_KEYDOWN:
      return OnKeyDown(window, wParam, lParam);
    case WM_DESTROY:
      return OnDestroy(pattern);
    case WM_LBUTTONDOWN:
      return OnLeftButtonDown();
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
