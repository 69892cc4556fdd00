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
  // Destroys every window still open: the primary one first.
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

 private:
  struct Node {
    PatternWindow* window;
    Node* next;
  };
  enum class Outcome { Opened, NoMemory, NotCreated };
  static BOOL CALLBACK OnMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context);
  Outcome Open(const RECT& monitor);

  const PatternWindowClass& windowClass_;
  // Newest first; the primary window is the last node.
  Node* windows_;
};

#endif
