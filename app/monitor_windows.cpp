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

// Visits the monitors in the order the system lists them, as long as the
// visitor asks for more. Windows 95 and NT 4.0 have none to visit.
void VisitMonitors(MONITORENUMPROC visitor, LPARAM context) {
  if (!SupportsMultipleMonitors()) {
    return;
  }
  EnumDisplayMonitorsFunction enumDisplayMonitors =
      User32Function<EnumDisplayMonitorsFunction>("EnumDisplayMonitors");
  if (enumDisplayMonitors != nullptr) {
    enumDisplayMonitors(nullptr, nullptr, visitor, context);
  }
}

}  // namespace

MonitorWindows::~MonitorWindows() {
  for (Node* node = windows_; node != nullptr; node = node->next) node->leaving = true;
  WithdrawLeaving();
}

bool MonitorWindows::OpenOnPrimary() {
  Open(PrimaryScreen());
  return windows_ != nullptr;
}

bool MonitorWindows::Open(const RECT& monitor) {
  Node* node = new (std::nothrow) Node;
  PatternWindow* window = new (std::nothrow) PatternWindow(windowClass_, monitor);
  const bool created = node != nullptr && window != nullptr && window->Create();
  if (!created) {
    delete window;
    delete node;
    // Out of memory, only this monitor goes without its window.
    return node == nullptr || window == nullptr;
  }
  node->window = window;
  node->next = windows_;
  node->leaving = false;
  windows_ = node;
  window->Show();
  return true;
}

void MonitorWindows::FollowDisplays() {
  // The primary window is the first one opened, so the last node; the
  // displays are followed only once it is open.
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

// The monitors other than the primary being listed, up to
// kMaxOtherMonitors, in the order the system lists them; with opener,
// each listed monitor gets its window from it at once.
struct MonitorWindows::Listing {
  MonitorWindows* opener;
  RectList monitors;
};

BOOL CALLBACK MonitorWindows::ListMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  Listing* listing = reinterpret_cast<Listing*>(context);
  RectList& monitors = listing->monitors;
  if (monitors.count == kMaxOtherMonitors) {
    return FALSE;
  }
  RECT* rect = &monitors.rects[monitors.count];
  if (!DescribeOtherMonitor(monitor, rect)) {
    return TRUE;
  }
  ++monitors.count;
  return listing->opener == nullptr || listing->opener->Open(*rect);
}

void MonitorWindows::CoverOtherMonitors() {
  Node* others[kMaxOtherMonitors];
  RectList covered;
  ListOtherWindows(others, &covered);
  // With no window but the primary's, as at start-up, the plan is known
  // before the list is whole: a new window for every monitor, in the order
  // listed. Each is then made, shown and painted as its monitor is listed,
  // before the next monitor is read, and one that cannot be created ends
  // the visit there.
  Listing listing;
  listing.opener = covered.count == 0 ? this : nullptr;
  listing.monitors.count = 0;
  VisitMonitors(ListMonitor, reinterpret_cast<LPARAM>(&listing));
  if (listing.opener != nullptr) {
    return;
  }
  const RectList& monitors = listing.monitors;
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
    } else if (!Open(monitors.rects[m])) {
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
