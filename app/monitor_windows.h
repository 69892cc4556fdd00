// The pattern windows of the running program, one per monitor.
#ifndef PELCOR_APP_MONITOR_WINDOWS_H
#define PELCOR_APP_MONITOR_WINDOWS_H

#include <windows.h>

#include "app/monitor_plan.h"
#include "window/pattern_window.h"

// Windows 98, Me, 2000 and later know several monitors; Windows 95 and
// NT 4.0 get the primary screen only. The test is on the major or the
// minor version alone, as those systems report them: 4.10 is Windows 98,
// 4.90 Me, 5.0 Windows 2000. Inline, as the program asks in one place only.
inline bool SupportsMultipleMonitors() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version)) {
    return false;
  }
  return version.dwMajorVersion >= 5 || version.dwMinorVersion >= 10;
}

class MonitorWindows {
 public:
  explicit MonitorWindows(const PatternWindowClass& windowClass)
      : windowClass_(windowClass), windows_(nullptr) {}
  // Destroys every window still open.
  ~MonitorWindows();
  MonitorWindows(const MonitorWindows&) = delete;
  MonitorWindows& operator=(const MonitorWindows&) = delete;

  // The window on the primary screen, shown and painted; false when it
  // cannot be opened, and then the program has nothing to show.
  bool OpenOnPrimary();
  // Gives every monitor other than the primary its window, reading the
  // monitors once and following PlanMonitors: at start-up a new window on
  // each, each made, shown and painted as its monitor is listed, before the
  // next is read. A window that cannot be created ends the visit; one that
  // finds no memory only costs its own monitor. Windows 95 and NT 4.0 have
  // the primary screen only.
  void CoverOtherMonitors();
  // After a change of the displays: places the primary screen's window
  // again, then covers the other monitors anew. A window whose monitor
  // stays is kept; a monitor without a window takes one whose monitor has
  // gone, placed and drawn for its new size, or else gets a new one; the
  // windows left over are withdrawn. The primary screen's window stays the
  // primary one.
  void FollowDisplays();

 private:
  struct Node {
    PatternWindow* window;
    Node* next;
    // Whether it goes with the next withdrawal: each covering of the
    // monitors sets it for the windows no monitor takes, the end for all.
    bool leaving;
  };
  // Opens a window on the monitor, shown and painted. False when it cannot
  // be created, which ends a visit of the monitors; a window that finds no
  // memory only costs its own monitor.
  bool Open(const RECT& monitor);
  // Every window but the primary, newest first, and the rectangles they
  // cover; each is marked to leave unless a monitor takes it.
  void ListOtherWindows(Node** others, RectList* covered);
  // Withdraws and deletes every window whose monitor has gone.
  void WithdrawLeaving();

  struct Listing;
  static BOOL CALLBACK ListMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context);

  const PatternWindowClass& windowClass_;
  // Newest first; the primary window is the last node.
  Node* windows_;
};

#endif
