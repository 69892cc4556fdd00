// The pattern windows of the running program, one per monitor.
#ifndef PELCOR_APP_MONITOR_WINDOWS_H
#define PELCOR_APP_MONITOR_WINDOWS_H

#include <windows.h>

#include "window/pattern_window.h"

// Windows 98, Me, 2000 and later know several monitors; Windows 95 and
// NT 4.0 get the primary screen only.
bool SupportsMultipleMonitors();

class MonitorWindows {
 public:
  explicit MonitorWindows(const PatternWindowClass& windowClass);
  // Destroys every window still open.
  ~MonitorWindows();
  MonitorWindows(const MonitorWindows&) = delete;
  MonitorWindows& operator=(const MonitorWindows&) = delete;

  // The window on the primary screen, shown and painted; false when it
  // cannot be opened, and then the program has nothing to show.
  bool OpenOnPrimary();
  // A window on every other monitor, each shown and painted before the next
  // monitor is visited. A window that cannot be created ends the visit; one
  // that finds no memory only costs its own monitor.
  void OpenOnOtherMonitors();
  // After a change of the displays: reads the monitors again as at start-up
  // and brings the windows in line with them. A window whose monitor stays
  // is kept; a monitor without a window takes one whose monitor has gone,
  // placed and drawn for its new size, or else gets a new one; the windows
  // left over are withdrawn. The primary screen's window stays the primary
  // one.
  void FollowDisplays();

 private:
  // Where a window stands in FollowDisplays' pass.
  enum class Match { Unmatched, SameMonitor, Settled };
  struct Node {
    PatternWindow* window;
    Node* next;
    Match match;
  };
  // A visit of the monitors: the first of FollowDisplays only notes which
  // monitors still have their window; a settling one gives every monitor
  // its window.
  struct MonitorVisit {
    MonitorWindows* windows;
    bool settle;
  };
  enum class Outcome { Opened, NoMemory, NotCreated };
  // Runs EnumDisplayMonitors, where the system has it.
  static void EnumerateMonitors(MONITORENUMPROC visit, LPARAM context);
  // The rectangle of a monitor other than the primary; false for the
  // primary and for a monitor that cannot be described or has no area.
  static bool DescribeOtherMonitor(HMONITOR monitor, RECT* rect);
  static BOOL CALLBACK OnMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context);
  Outcome Open(const RECT& monitor);
  Node* Primary() const;
  // The first window so matched, over exactly `monitor` unless it is null.
  Node* Find(Match match, const RECT* monitor) const;
  // Withdraws and deletes every window that covers no monitor now.
  void WithdrawUnmatched();

  const PatternWindowClass& windowClass_;
  // Newest first; the primary window is the last node.
  Node* windows_;
};

#endif
