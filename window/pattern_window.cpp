#include "window/pattern_window.h"

#include "res/resource.h"

namespace {

const int kStringMax = 100;

}  // namespace

PatternWindow* PatternWindow::Reset() {
  hwnd = nullptr;
  memDC = nullptr;
  instance = nullptr;
  palette = nullptr;
  return this;
}

void PatternWindow::RegisterPatternClass(HINSTANCE instanceHandle) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = WndProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instanceHandle;
  windowClass.hIcon = LoadIconA(instanceHandle, MAKEINTRESOURCEA(IDI_APP));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className;
  windowClass.hIconSm = LoadIconA(instanceHandle, MAKEINTRESOURCEA(IDI_APP));
  // Every window registers the class; from the second on, the registration
  // fails because the class exists, and the brush made for it would leak.
  if (RegisterClassExA(&windowClass) == 0) {
    DeleteObject(windowClass.hbrBackground);
  }
}

// Creates the hidden pattern window over the monitor's rectangle. The caller
// shows it; the canvas is built at its first paint.
HWND PatternWindow::Create(HINSTANCE instanceHandle, RECT monitor) {
  LoadStringA(instanceHandle, IDS_WINDOW_TITLE, title, kStringMax);
  LoadStringA(instanceHandle, IDS_WINDOW_CLASS, className, kStringMax);
  RegisterPatternClass(instanceHandle);

  hwnd = CreateWindowExA(WS_EX_TOPMOST, className, title, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instanceHandle, nullptr);
  if (hwnd == nullptr) {
    return nullptr;
  }
  width = monitor.right - monitor.left;
  height = monitor.bottom - monitor.top;
  SetWindowPos(hwnd, nullptr, monitor.left, monitor.top, width, height, SWP_NOZORDER);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  instance = instanceHandle;
  return hwnd;
}

void PatternWindow::Destroy() {
  if (IsWindow(hwnd)) {
    ReleaseCanvas();
    DestroyWindow(hwnd);
  }
}

int PatternWindow::RunMessageLoop() {
  MSG message = {};
  while (GetMessageA(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
