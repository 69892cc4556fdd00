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

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT PrimaryScreen() {
  const RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return primary;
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
  for (Node* node = windows_; node != nullptr; node = node->next) node->match = Match::Unmatched;
  WithdrawUnmatched();
}

bool MonitorWindows::OpenOnPrimary() {
  return Open(PrimaryScreen()) == Outcome::Opened;
}

// Also the second visit of FollowDisplays: a monitor that has no window
// takes one whose monitor went, or gets a new one.
void MonitorWindows::OpenOnOtherMonitors() {
  MonitorVisit visit = {this, true};
  EnumerateMonitors(OnMonitor, reinterpret_cast<LPARAM>(&visit));
}

void MonitorWindows::EnumerateMonitors(MONITORENUMPROC visit, LPARAM context) {
  EnumDisplayMonitorsFunction enumDisplayMonitors =
      User32Function<EnumDisplayMonitorsFunction>("EnumDisplayMonitors");
  if (enumDisplayMonitors != nullptr) {
    enumDisplayMonitors(nullptr, nullptr, visit, context);
  }
}

bool MonitorWindows::DescribeOtherMonitor(HMONITOR monitor, RECT* rect) {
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
  node->match = Match::Settled;
  windows_ = node;
  window->Show();
  return outcome;
}

// The primary window is the first one opened, so the last node.
MonitorWindows::Node* MonitorWindows::Primary() const {
  Node* primary = windows_;
  while (primary != nullptr && primary->next != nullptr) primary = primary->next;
  return primary;
}

void MonitorWindows::FollowDisplays() {
  Node* primary = Primary();
  if (primary == nullptr) {
    return;
  }
  for (Node* node = windows_; node != nullptr; node = node->next) node->match = Match::Unmatched;
  primary->match = Match::Settled;
  // A screen of no size, for a moment during a change, leaves the pattern
  // as it was until the next notice.
  const RECT primaryScreen = PrimaryScreen();
  if (!IsEmpty(primaryScreen)) {
    primary->window->MoveTo(primaryScreen);
  }
  // Windows 95 and NT 4.0 follow the primary screen only, as they start.
  // The first visit finds the monitors that still have their window, so
  // that the second gives only the others a window whose monitor went.
  if (SupportsMultipleMonitors()) {
    MonitorVisit visit = {this, false};
    EnumerateMonitors(OnMonitor, reinterpret_cast<LPARAM>(&visit));
    OpenOnOtherMonitors();
  }
  WithdrawUnmatched();
}

BOOL CALLBACK MonitorWindows::OnMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  const MonitorVisit* visit = reinterpret_cast<const MonitorVisit*>(context);
  MonitorWindows* windows = visit->windows;
  RECT rect = {};
  if (!DescribeOtherMonitor(monitor, &rect)) {
    return TRUE;
  }
  if (!visit->settle) {
    if (Node* same = windows->Find(Match::Unmatched, &rect)) same->match = Match::SameMonitor;
    return TRUE;
  }
  Node* node = windows->Find(Match::SameMonitor, &rect);
  if (node == nullptr) node = windows->Find(Match::Unmatched, nullptr);
  if (node != nullptr) {
    node->match = Match::Settled;
    node->window->MoveTo(rect);
    return TRUE;
  }
  // A window that cannot be created ends the visit, and the monitors not
  // yet visited stay uncovered until the next change; one that finds no
  // memory only costs its own monitor.
  return windows->Open(rect) == Outcome::NotCreated ? FALSE : TRUE;
}

MonitorWindows::Node* MonitorWindows::Find(Match match, const RECT* monitor) const {
  for (Node* node = windows_; node != nullptr; node = node->next) {
    if (node->match == match && (monitor == nullptr || SameRect(node->window->Monitor(), *monitor)))
      return node;
  }
  return nullptr;
}

void MonitorWindows::WithdrawUnmatched() {
  Node** link = &windows_;
  while (*link != nullptr) {
    Node* node = *link;
    if (node->match != Match::Unmatched) {
      link = &node->next;
      continue;
    }
    *link = node->next;
    node->window->Withdraw();
    delete node->window;
    delete node;
  }
}
