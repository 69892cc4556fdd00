#include "app/app.h"
#include "window/pattern_window.h"

namespace {

typedef BOOL(WINAPI* EnumDisplayMonitorsFunction)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
typedef BOOL(WINAPI* GetMonitorInfoFunction)(HMONITOR, LPMONITORINFO);

// The windows on the monitors other than the primary one, freed at exit.
struct MonitorWindowNode {
  PatternWindow* window;
  MonitorWindowNode* next;
};
MonitorWindowNode* g_monitorWindows = nullptr;

// Windows 95 and NT 4.0 have no monitor API, so it is looked up in the
// user32 that the program already has loaded instead of being imported.
template <typename Function>
Function User32Function(LPCSTR name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  FARPROC address = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

void RememberMonitorWindow(PatternWindow* window) {
  MonitorWindowNode* node = new MonitorWindowNode;
  node->window = window;
  node->next = g_monitorWindows;
  g_monitorWindows = node;
}

bool IsEmpty(const RECT& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

}  // namespace

// Windows 98, Me, 2000 and later know several monitors. The test is on the
// major or the minor version alone, as those systems report them.
int SupportsMultipleMonitors() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version)) {
    return 0;
  }
  if (version.dwMajorVersion >= 5) {
    return 1;
  }
  return version.dwMinorVersion >= 10 ? 1 : 0;
}

BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  GetMonitorInfoFunction getMonitorInfo = User32Function<GetMonitorInfoFunction>("GetMonitorInfoA");
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  // A monitor that cannot be described, or has no area, gets no window.
  if (getMonitorInfo == nullptr || !getMonitorInfo(monitor, &info) || IsEmpty(info.rcMonitor)) {
    return TRUE;
  }
  if (info.dwFlags & MONITORINFOF_PRIMARY) {
    return TRUE;
  }
  PatternWindow* window = (new PatternWindow)->Reset();
  if (window->Create(g_instance, info.rcMonitor) == nullptr) {
    delete window;
    return FALSE;
  }
  RememberMonitorWindow(window);
  ShowWindow(window->hwnd, SW_SHOWMAXIMIZED);
  UpdateWindow(window->hwnd);
  return TRUE;
}

void CreateMonitorWindows() {
  EnumDisplayMonitorsFunction enumDisplayMonitors =
      User32Function<EnumDisplayMonitorsFunction>("EnumDisplayMonitors");
  if (enumDisplayMonitors != nullptr) {
    enumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, 0);
  }
}

void DestroyMonitorWindows() {
  while (g_monitorWindows != nullptr) {
    MonitorWindowNode* node = g_monitorWindows;
    g_monitorWindows = node->next;
    node->window->Destroy();
    delete node->window;
    delete node;
  }
}
