#include "window/pattern_window.h"

#include "res/resource.h"

PatternWindowClass::PatternWindowClass(HINSTANCE instance) : instance_(instance), name_(), title_() {
  LoadStringA(instance, IDS_WINDOW_CLASS, name_, kNameMax);
  LoadStringA(instance, IDS_WINDOW_TITLE, title_, kNameMax);
}

bool PatternWindowClass::Register() const {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = PatternWindow::WndProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_APP));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = name_;
  windowClass.hIconSm = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_APP));
  // A registered class owns its brush; a refused one leaves it to us.
  if (RegisterClassExA(&windowClass) == 0) {
    DeleteObject(windowClass.hbrBackground);
    return false;
  }
  return true;
}

PatternWindow::PatternWindow(const PatternWindowClass& windowClass, const RECT& monitor)
    : windowClass_(windowClass),
      monitor_(monitor),
      hwnd_(nullptr),
      withdrawing_(false),
      canvas_(monitor.right - monitor.left, monitor.bottom - monitor.top, windowClass.Instance()) {}

PatternWindow::~PatternWindow() {
  Destroy();
}

// The window procedure finds this object from the first message on: it is
// handed over in WM_NCCREATE.
bool PatternWindow::Create() {
  HWND created = CreateWindowExA(WS_EX_TOPMOST, windowClass_.Name(), windowClass_.Title(), WS_POPUP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 windowClass_.Instance(), this);
  if (created == nullptr) {
    return false;
  }
  SetWindowPos(hwnd_, nullptr, monitor_.left, monitor_.top, monitor_.right - monitor_.left,
               monitor_.bottom - monitor_.top, SWP_NOZORDER);
  return true;
}

void PatternWindow::Show() {
  ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
  UpdateWindow(hwnd_);
}

// The canvas goes in WM_DESTROY, as it does when the user closes the window.
void PatternWindow::Destroy() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    DestroyWindow(hwnd_);
  }
}

void PatternWindow::MoveTo(const RECT& monitor) {
  if (hwnd_ == nullptr) {
    return;
  }
  if (monitor.left != monitor_.left || monitor.top != monitor_.top || monitor.right != monitor_.right ||
      monitor.bottom != monitor_.bottom) {
    const int width = monitor.right - monitor.left;
    const int height = monitor.bottom - monitor.top;
    monitor_ = monitor;
    canvas_.Resize(width, height);
    // Placed as a normal window and maximized again, as at start-up: a
    // maximized window may keep its old size otherwise (Wine's X11 driver
    // leaves that to a window manager).
    ShowWindow(hwnd_, SW_RESTORE);
    SetWindowPos(hwnd_, nullptr, monitor.left, monitor.top, width, height, SWP_NOZORDER);
    ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
  }
  // The whole window: after a move only the newly shown part is invalid.
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
}

void PatternWindow::Withdraw() {
  withdrawing_ = true;
  Destroy();
}
