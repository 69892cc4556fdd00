// The floor for Pelcor's start-up time and memory: the same windows, one
// topmost popup over each monitor found by EnumDisplayMonitors, shown the
// same way and painted plain black by the class brush, and nothing more.
// Built the way the release is, without the C runtime, so that what it
// costs is what any such program costs on the same system. Its windows are
// titled "Pelcor floor". Esc, a left click or closing a window ends it.
#include <windows.h>

#include <cstddef>

namespace {

const char kClassName[] = "PelcorFloor";
const char kTitle[] = "Pelcor floor";

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      // BeginPaint erases with the class brush, which is black.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        PostQuitMessage(0);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

BOOL CALLBACK OpenMonitorWindow(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info;
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoA(monitor, &info)) {
    return TRUE;
  }
  const RECT& area = info.rcMonitor;
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kClassName, kTitle, WS_POPUP, area.left, area.top,
                                area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                                reinterpret_cast<HINSTANCE>(data), nullptr);
  if (window != nullptr) {
    ShowWindow(window, SW_SHOWMAXIMIZED);
    UpdateWindow(window);
  }
  return TRUE;
}

}  // namespace

// The release's entry point name, so that the floor links with the
// release's own link options.
extern "C" void WINAPI PelcorProcessEntry() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // Filled in field by field: without the C runtime there is no memset for
  // the compiler to call.
  WNDCLASSEXA windowClass;
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = FloorProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = nullptr;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = nullptr;
  RegisterClassExA(&windowClass);

  EnumDisplayMonitors(nullptr, nullptr, OpenMonitorWindow, reinterpret_cast<LPARAM>(instance));

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  ExitProcess(0);
}
