// How the windows of the monitors other than the primary follow the
// monitors, at start-up and after a change: which window stays as it is,
// which is moved or resized, which is reused for a monitor that took
// another's place, which monitor needs a new window and which window has
// lost its monitor. Pure arithmetic on the rectangles, in fixed arrays,
// since the program links no C runtime.
#ifndef PELCOR_APP_MONITOR_PLAN_H
#define PELCOR_APP_MONITOR_PLAN_H

#include <windows.h>

// The most monitors besides the primary that the program covers: far more
// than a desktop has, and few enough that a change is planned on the stack.
const int kMaxOtherMonitors = 64;

// A monitor that no window is left for, and that gets a new one.
const int kNewWindow = -1;

// Rectangles in a fixed array: monitors in the order the system lists
// them, windows in the order the program keeps them.
struct RectList {
  RECT rects[kMaxOtherMonitors];
  int count;
};

struct MonitorPlan {
  // For each monitor, in the order listed: the window that covers it, or
  // kNewWindow. A window that no monitor takes is withdrawn.
  int windowFor[kMaxOtherMonitors];
};

// Matches the windows' rectangles with the monitors now listed: first a
// window over exactly a monitor's rectangle keeps it; then the windows left
// over are reused in their order for the monitors left over, in theirs, and
// only the rest are withdrawn or made. A monitor listed earlier has the
// first pick. Every monitor ends up with exactly one window, and no window
// is withdrawn while a monitor gets a new one. With no windows, as at
// start-up, every monitor gets a new one, in order.
MonitorPlan PlanMonitors(const RectList& windows, const RectList& monitors);

#endif
