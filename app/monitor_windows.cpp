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

RECT PrimaryScreen() {
  const RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return primary;
}

// The rectangle of a monitor other than the primary; false for the
// primary and for a monitor that cannot be described or has no area.
bool DescribeOtherMonitor(HMONITOR monitor, RECT* rect) {
  GetMonitorInfoFunction getMonitorInfo = User32Function<GetMonitorInfoFunction>("GetMonitorInfoA");
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  // A monitor that cannot be described, or has no area, gets no window.
  if (getMonitorInfo == nullptr || !getMonitorInfo(monitor, &info) || IsEmpty(info.rcMonitor)) {
    return false;
  }
  // The primary screen is read from the screen metrics instead.
  if (info.dwFlags & MONITORINFOF_PRIMARY) {
    return false;
  }
  *rect = info.rcMonitor;
  return true;
}

BOOL CALLBACK ListMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  RectList* monitors = reinterpret_cast<RectList*>(context);
  if (monitors->count == kMaxOtherMonitors) {
    return FALSE;
  }
  if (DescribeOtherMonitor(monitor, &monitors->rects[monitors->count])) {
    ++monitors->count;
  }
  return TRUE;
}

// The monitors other than the primary, up to kMaxOtherMonitors, in the
// order the system lists them. Windows 95 and NT 4.0 have none to list.
void ListOtherMonitors(RectList* monitors) {
  monitors->count = 0;
  if (!SupportsMultipleMonitors()) {
    return;
  }
  EnumDisplayMonitorsFunction enumDisplayMonitors =
      User32Function<EnumDisplayMonitorsFunction>("EnumDisplayMonitors");
  if (enumDisplayMonitors != nullptr) {
    enumDisplayMonitors(nullptr, nullptr, ListMonitor, reinterpret_cast<LPARAM>(monitors));
  }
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

MonitorWindows::~MonitorWindows() {
  for (Node* node = windows_; node != nullptr; node = node->next) node->leaving = true;
  WithdrawLeaving();
}

bool MonitorWindows::OpenOnPrimary() {
  return Open(PrimaryScreen()) == Outcome::Opened;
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
  node->leaving = false;
  windows_ = node;
  window->Show();
  return outcome;
}

void MonitorWindows::FollowDisplays() {
  if (windows_ == nullptr) {
    return;
  }
  // The primary window is the first one opened, so the last node.
  Node* primary = windows_;
  while (primary->next != nullptr) primary = primary->next;
  // A screen of no size, for a moment during a change, leaves the pattern
  // as it was until the next notice.
  const RECT primaryScreen = PrimaryScreen();
  if (!IsEmpty(primaryScreen)) {
    primary->window->MoveTo(primaryScreen);
  }
  CoverOtherMonitors();
}

// There are never more than kMaxOtherMonitors: each window was made for,
// or kept by, a monitor of the last list.
inline void MonitorWindows::ListOtherWindows(Node** others, RectList* covered) {
  covered->count = 0;
  for (Node* node = windows_; node != nullptr && node->next != nullptr; node = node->next) {
    node->leaving = true;
    others[covered->count] = node;
    covered->rects[covered->count] = node->window->Monitor();
    ++covered->count;
  }
}

void MonitorWindows::CoverOtherMonitors() {
  RectList monitors;
  ListOtherMonitors(&monitors);
  Node* others[kMaxOtherMonitors];
  RectList covered;
  ListOtherWindows(others, &covered);
  const MonitorPlan plan = PlanMonitors(covered, monitors);
  // Monitor by monitor in the order listed, each window shown and painted
  // before the next monitor. A window that finds no memory only costs its
  // own monitor. One that cannot be created ends the visit, and the
  // monitors not yet visited stay as they were until the next change; as
  // no window leaves while a monitor needs a new one, none is withdrawn.
  for (int m = 0; m < monitors.count; ++m) {
    const int w = plan.windowFor[m];
    if (w != kNewWindow) {
      others[w]->leaving = false;
      others[w]->window->MoveTo(monitors.rects[m]);
    } else if (Open(monitors.rects[m]) == Outcome::NotCreated) {
      return;
    }
  }
  WithdrawLeaving();
}

void MonitorWindows::WithdrawLeaving() {
  Node** link = &windows_;
  while (*link != nullptr) {
    Node* node = *link;
    if (!node->leaving) {
      link = &node->next;
      continue;
    }
    *link = node->next;
    node->window->Withdraw();
    delete node->window;
    delete node;
  }
}
