#include "window/pattern_window.h"

// Every message of a pattern window comes here. Its object is attached in
// WM_NCCREATE; the few messages Windows sends before that (such as
// WM_GETMINMAXINFO) take the default handling, so no handler ever runs
// without its object.
LRESULT CALLBACK PatternWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const CREATESTRUCTA* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    PatternWindow* pattern = static_cast<PatternWindow*>(creation->lpCreateParams);
    pattern->hwnd_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pattern));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  PatternWindow* pattern = reinterpret_cast<PatternWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (pattern == nullptr) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return pattern->Dispatch(message, wParam, lParam);
}

LRESULT PatternWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      return OnPaint();
    case WM_KEYDOWN:
      return OnKeyDown(wParam, lParam);
    case WM_LBUTTONDOWN:
      return OnLeftButtonDown();
    case WM_DESTROY:
      return OnDestroy();
    case WM_NCDESTROY:
      return OnFinalMessage(wParam, lParam);
    case WM_DISPLAYCHANGE:
      return OnDisplayChange();
    default:
      return DefWindowProcA(hwnd_, message, wParam, lParam);
  }
}

// The pattern is drawn at the first paint and only copied after that.
LRESULT PatternWindow::OnPaint() {
  PAINTSTRUCT paint = {};
  HDC paintDC = BeginPaint(hwnd_, &paint);
  canvas_.Paint(paintDC);
  EndPaint(hwnd_, &paint);
  return 0;
}

// Esc closes the window the way Alt+F4 does, through the default WM_CLOSE.
LRESULT PatternWindow::OnKeyDown(WPARAM key, LPARAM lParam) {
  if (key == VK_ESCAPE) {
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    return 0;
  }
  return DefWindowProcA(hwnd_, WM_KEYDOWN, key, lParam);
}

// A click ends the program without destroying the window; the start-up code
// tears the windows down once the message loop has ended.
LRESULT PatternWindow::OnLeftButtonDown() {
  PostQuitMessage(0);
  return 0;
}

// Closing any pattern window ends the program; a window withdrawn because
// its monitor has gone does not.
LRESULT PatternWindow::OnDestroy() {
  canvas_.Release();
  if (!withdrawing_) {
    PostQuitMessage(0);
  }
  return 0;
}

// A mode changed, or a monitor came, went or moved. The windows are brought
// in line from the message loop, which sees every window's notice and acts
// once for all of them.
LRESULT PatternWindow::OnDisplayChange() {
  PostMessageA(nullptr, kDisplaysChangedMessage, 0, 0);
  return 0;
}

// The handle is dead after this message, and the object must not be
// reached through it any more.
LRESULT PatternWindow::OnFinalMessage(WPARAM wParam, LPARAM lParam) {
  HWND window = hwnd_;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  return DefWindowProcA(window, WM_NCDESTROY, wParam, lParam);
}
