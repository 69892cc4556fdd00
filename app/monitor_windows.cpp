#include "app/monitor_windows.h"

#include <new>

namespace {

typedef BOOL(WINAPI* EnumDisplayMonitorsFunction)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
typedef BOOL(WINAPI* GetMonitorInfoFunction)(HMONITOR, LPMONITORINFO);

// Windows 95 and NT 4.0 have no monitor API, so it is looked up in the
// user32 that the program already has loaded instead of being imported.
template <typename Function>
Function User32Function(LPCSTR name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  FARPROC address = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

bool IsEmpty(const RECT& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

}  // namespace

// The test is on the major or the minor version alone, as those systems
// report them: 4.10 is Windows 98, 4.90 Me, 5.0 Windows 2000.
bool SupportsMultipleMonitors() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version)) {
    return false;
  }
  return version.dwMajorVersion >= 5 || version.dwMinorVersion >= 10;
}

MonitorWindows::MonitorWindows(const PatternWindowClass& windowClass)
    : windowClass_(windowClass), windows_(nullptr) {}

MonitorWindows::~MonitorWindows() {
  Node* primary = windows_;
  while (primary != nullptr && primary->next != nullptr) primary = primary->next;
  if (primary != nullptr) primary->window->Destroy();
  while (windows_ != nullptr) {
    Node* node = windows_;
    windows_ = node->next;
    delete node->window;
    delete node;
  }
}

bool MonitorWindows::OpenOnPrimary() {
  const RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return Open(primary) == Outcome::Opened;
}

void MonitorWindows::OpenOnOtherMonitors() {
  EnumDisplayMonitorsFunction enumDisplayMonitors =
      User32Function<EnumDisplayMonitorsFunction>("EnumDisplayMonitors");
  if (enumDisplayMonitors != nullptr) {
    enumDisplayMonitors(nullptr, nullptr, OnMonitor, reinterpret_cast<LPARAM>(this));
  }
}

BOOL CALLBACK MonitorWindows::OnMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  MonitorWindows* windows = reinterpret_cast<MonitorWindows*>(context);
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
  return windows->Open(info.rcMonitor) == Outcome::NotCreated ? FALSE : TRUE;
}

MonitorWindows::Outcome MonitorWindows::Open(const RECT& monitor) {
  Node* node = new (std::nothrow) Node;
  PatternWindow* window = new (std::nothrow) PatternWindow(windowClass_, monitor);
  Outcome outcome = Outcome::Opened;
  if (node == nullptr || window == nullptr) {
    outcome = Outcome::NoMemory;
  } else if (!window->Create()) {
    outcome = Outcome::NotCreated;
  }
  if (outcome != Outcome::Opened) {
    delete window;
    delete node;
    return outcome;
  }
  node->window = window;
  node->next = windows_;
  windows_ = node;
  window->Show();
  return outcome;
}
