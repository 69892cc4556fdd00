// Window classes, windows, painting and the default window procedure.
#include <algorithm>
#include <cctype>

#include "state.h"

namespace desktop {

namespace {

// Makes class names compare without regard to case: registration and creation both use this result
// as the map key. A null name becomes an empty string. The cast to unsigned char is needed because
// toupper is undefined for negative char values.
std::string UpperCase(const char* text) {
  std::string result = text != nullptr ? text : "";
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Calls the window procedure directly, so the message is fully handled before this returns. A
// missing window or procedure gives 0, the same as a procedure that answered 0.
LRESULT Send(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  return window != nullptr && window->proc != nullptr ? window->proc(window->handle, message, wParam, lParam)
                                                      : 0;
}

// A move that keeps the size changes only the rectangle: going from {0, 0, 1920, 1080} to {1920,
// 0, 3840, 1080} keeps the pixels and asks for no repaint.
void Place(Window* window, const RECT& rect) {
  const bool resized = rect.right - rect.left != window->rect.right - window->rect.left ||
                       rect.bottom - rect.top != window->rect.bottom - window->rect.top;
  window->rect = rect;
  if (resized) {
    window->surface.bitsPerPixel = DepthAt(rect.left, rect.top);
    window->surface.Resize(rect.right - rect.left, rect.bottom - rect.top);
    window->needsPaint = window->needsErase = true;
    // Sent last, so the procedure already finds the new rectangle and surface. Both parameters are
    // zero, so a handler must read the size from the window, not from lParam.
    Send(window, WM_SIZE, 0, 0);
  }
}

}  // namespace

// The map owns the windows, so the pointer is good only until DestroyWindow erases the entry. An
// unknown handle gives null.
Window* LookUpWindow(HWND hwnd) {
  Process& process = TheProcess();
  auto found = process.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return found != process.windows.end() ? found->second.get() : nullptr;
}

std::vector<WindowInfo> Windows() {
  std::vector<WindowInfo> result;
  for (const auto& entry : TheProcess().windows) {
    const Window& window = *entry.second;
    result.push_back({window.handle, window.className, window.title, window.style, window.exStyle,
                      window.rect, window.visible, window.maximized});
  }
  return result;
}

int RegisteredClassCount() {
  return static_cast<int>(TheProcess().classes.size());
}

Image WindowImage(HWND hwnd) {
  Image image;
  if (Window* window = LookUpWindow(hwnd)) {
    image.width = window->surface.width;
    image.height = window->surface.height;
    image.pixels.assign(window->surface.pixels.begin(), window->surface.pixels.end());
    image.approximate.assign(window->surface.approximate.begin(), window->surface.approximate.end());
  }
  return image;
}

}  // namespace desktop

using namespace desktop;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
  Log("RegisterClassExA");
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
      windowClass->lpfnWndProc == nullptr) {
    return 0;
  }
  const std::string key = UpperCase(windowClass->lpszClassName);
  Process& process = TheProcess();
  // Names differing only in case count as duplicates, and an empty or null name takes the same
  // exit.
  if (key.empty() || process.classes.count(key) != 0) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  // The class owns its background brush from now on.
  if (softgdi::Brush* brush =
          softgdi::LookUpAs<softgdi::Brush>(windowClass->hbrBackground, softgdi::GdiKind::Brush)) {
    brush->classBackground = true;
  }
  // The key is upper case, while the stored name keeps the spelling it was registered with, which
  // windows later report.
  process.classes[key] = {windowClass->lpszClassName, *windowClass};
  // The size is read after the insertion, so the first class gets 0xC001. The result stays
  // distinct from the 0 that means failure.
  return static_cast<ATOM>(0xC000 + process.classes.size());
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID createParams) {
  Log("CreateWindowExA");
  Process& process = TheProcess();
  auto found = process.classes.find(UpperCase(className));
  // The injected failure is tested first, so it is consulted on every call, even one naming an
  // unknown class.
  if (InjectedFailure(Api::CreateWindowExA) || found == process.classes.end()) {
    return nullptr;
  }
  auto window = std::make_unique<Window>();
  process.nextWindowHandle += 16;
  window->handle = reinterpret_cast<HWND>(process.nextWindowHandle);
  window->className = found->second.name;
  window->title = windowName != nullptr ? windowName : "";
  window->proc = found->second.info.lpfnWndProc;
  window->background = found->second.info.hbrBackground;
  // The style is stored without WS_VISIBLE because the window starts hidden. The caller's own
  // style is tested again at the end, where ShowWindow makes it visible.
  window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
  window->exStyle = exStyle;
  window->thread = std::this_thread::get_id();
  // A pop-up window given CW_USEDEFAULT lands at (0, 0) with no size.
  const int left = x == CW_USEDEFAULT ? 0 : x;
  const int top = y == CW_USEDEFAULT ? 0 : y;
  // The default is replaced before adding, since CW_USEDEFAULT is a huge negative number. With
  // left 100, a width of 1920 gives right 2020, and a default width gives 100.
  const int right = left + (width == CW_USEDEFAULT ? 0 : width);
  const int bottom = top + (height == CW_USEDEFAULT ? 0 : height);
  window->rect = {left, top, right, bottom};
  window->surface.bitsPerPixel = DepthAt(left, top);
  window->surface.Resize(right - left, bottom - top);
  Window* raw = window.get();
  // The window must be in the map before any message goes out: DefWindowProcA answers 0 for a
  // handle it cannot find, which would make WM_NCCREATE refuse the creation.
  process.windows[process.nextWindowHandle] = std::move(window);
  CREATESTRUCTA creation = {};
  creation.lpCreateParams = createParams;
  creation.hInstance = instance;
  creation.hMenu = menu;
  creation.hwndParent = parent;
  creation.cx = width;
  creation.cy = height;
  creation.x = x;
  creation.y = y;
  creation.style = static_cast<LONG>(style);
  creation.lpszName = windowName;
  creation.lpszClass = className;
  creation.dwExStyle = exStyle;
  const LPARAM creationParam = reinterpret_cast<LPARAM>(&creation);
  // A zero from WM_NCCREATE stops creation before WM_CREATE is sent, while WM_CREATE refuses only
  // with -1. Either way the procedure still receives the destroy messages.
  if (!Send(raw, WM_NCCREATE, 0, creationParam) || Send(raw, WM_CREATE, 0, creationParam) == -1) {
    DestroyWindow(raw->handle);
    return nullptr;
  }
  if (style & WS_VISIBLE) {
    ShowWindow(raw->handle, SW_SHOW);
  }
  return raw->handle;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  Log("DestroyWindow");
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr || window->destroying) {
    return FALSE;
  }
  // Set before the messages, so a procedure that calls DestroyWindow again while handling them
  // gets FALSE instead of recursing.
  window->destroying = true;
  window->visible = false;
  Send(window, WM_DESTROY, 0, 0);
  Send(window, WM_NCDESTROY, 0, 0);
  // Erased last, so the procedure can still look the window up during both messages.
  TheProcess().windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  return LookUpWindow(hwnd) != nullptr ? TRUE : FALSE;
}

// The return value tells whether the window was visible before, so FALSE does not mean failure.
BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  Log("ShowWindow " + std::to_string(command));
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  const BOOL wasVisible = window->visible ? TRUE : FALSE;
  window->visible = command != SW_HIDE;
  if (command == SW_RESTORE) {
    window->maximized = false;
  }
  if (command == SW_SHOWMAXIMIZED) {
    // A maximised window without a caption covers its whole monitor.
    window->maximized = true;
    // The monitor is chosen by the window's top-left corner. If none contains it, the window
    // counts as maximised but keeps its rectangle.
    if (const RECT* monitor = MonitorContaining(window->rect.left, window->rect.top)) {
      Place(window, *monitor);
    }
  }
  if (window->visible && !wasVisible) {
    window->needsPaint = window->needsErase = true;
  }
  return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  Log("UpdateWindow");
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  // The flag is cleared by BeginPaint, not here, so a procedure that handles WM_PAINT without it
  // leaves the window still due for painting.
  if (window->visible && window->needsPaint) {
    Send(window, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  window->needsPaint = true;
  // A pending erase survives a later call with FALSE. The rectangle is ignored, so the whole
  // window becomes due.
  window->needsErase = window->needsErase || erase;
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  Log("SetWindowPos");
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  // The move comes first because the size is measured from the new corner: {0, 0, 1920, 1080}
  // moved to (1920, 0) and sized 1280 by 1024 ends as {1920, 0, 3200, 1024}.
  RECT rect = window->rect;
  if (!(flags & SWP_NOMOVE)) {
    rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
  }
  if (!(flags & SWP_NOSIZE)) {
    rect.right = rect.left + cx;
    rect.bottom = rect.top + cy;
  }
  Place(window, rect);
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr || rect == nullptr) {
    return FALSE;
  }
  *rect = window->rect;
  return TRUE;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* window = LookUpWindow(hwnd);
  // Only the user data slot is held. A 0 can mean an unknown window, another index or a previous
  // value of 0.
  if (window == nullptr || index != GWLP_USERDATA) {
    return 0;
  }
  const LONG_PTR previous = window->userData;
  window->userData = value;
  return previous;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
  Window* window = LookUpWindow(hwnd);
  return window != nullptr && index == GWLP_USERDATA ? window->userData : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr) {
    return 0;
  }
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ERASEBKGND: {
      const RECT client = {0, 0, window->surface.width, window->surface.height};
      FillRect(reinterpret_cast<HDC>(wParam), &client, window->background);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint = {};
      // Even with nothing to draw, this pair erases the background if due and clears the paint
      // request.
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt+F4: bit 29 of lParam says Alt is held.
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        // Closing goes through the window's procedure at each step, WM_SYSCOMMAND and then
        // WM_CLOSE, so it can intercept either before DestroyWindow is reached.
        return SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing, so 0xF063 still matches SC_CLOSE,
      // 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        return SendMessageA(hwnd, WM_CLOSE, 0, 0);
      }
      return 0;
    default:
      return 0;
  }
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  Log("BeginPaint");
  Window* window = LookUpWindow(hwnd);
  if (window == nullptr || paint == nullptr) {
    return nullptr;
  }
  HDC hdc = softgdi::CreateWindowDC(hwnd);
  *paint = PAINTSTRUCT();
  paint->hdc = hdc;
  paint->rcPaint = {0, 0, window->surface.width, window->surface.height};
  if (window->needsErase) {
    // Cleared before sending, so an erase requested by the handler itself stays pending.
    window->needsErase = false;
    // fErase is TRUE only when the handler returned 0, leaving the erasing to the caller.
    paint->fErase = Send(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0 ? TRUE : FALSE;
  }
  window->needsPaint = false;
  return hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  Log("EndPaint");
  if (LookUpWindow(hwnd) == nullptr || paint == nullptr) {
    return FALSE;
  }
  softgdi::ReleaseWindowDC(paint->hdc);
  return TRUE;
}

// A DC for the whole window outside WM_PAINT; it draws on the same pixels.
HDC WINAPI GetDC(HWND hwnd) {
  // Unlike BeginPaint, this leaves the paint and erase requests pending. Each DC obtained here
  // needs a ReleaseDC while the window still exists, as that call does nothing for an unknown
  // window.
  Log("GetDC");
  if (LookUpWindow(hwnd) == nullptr) {
    return nullptr;
  }
  return softgdi::CreateWindowDC(hwnd);
}

int WINAPI ReleaseDC(HWND hwnd, HDC hdc) {
  Log("ReleaseDC");
  if (LookUpWindow(hwnd) == nullptr || hdc == nullptr) {
    return 0;
  }
  softgdi::ReleaseWindowDC(hdc);
  return 1;
}
