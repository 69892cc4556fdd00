// How the windows follow a change of the monitors: which window stays as it
// is, which is moved or resized, which monitor needs a new window and which
// window has lost its monitor and is withdrawn. Pure arithmetic on the rectangles.
#ifndef PELCOR_X11_MONITOR_PLAN_H
#define PELCOR_X11_MONITOR_PLAN_H

#include <cstddef>
#include <vector>

#include "x11/monitors.h"

namespace x11 {

// The steps of the Windows program's plan, by the same names.
enum class WindowStep {
  kKeep,      // its monitor is as it was: the window and its picture stay untouched
  kMove,      // its monitor moved, keeping its size: the picture still fits
  kResize,    // its monitor changed size (and maybe place): a new picture
  kWithdraw,  // no monitor is left for it: the window is closed
};

struct WindowFate {
  WindowStep step = WindowStep::kWithdraw;
  std::size_t monitor = 0;  // its place in the new list, unless destroyed
};

struct MonitorPlan {
  std::vector<WindowFate> windows;   // one for each old rectangle, in its order
  std::vector<std::size_t> created;  // the new monitors no window is kept for
};

// Matches the windows' rectangles with the monitors now listed, first by
// equal rectangles, then by the same top-left corner (a mode change or a
// rotation keeps it and changes the size), then by the same size (a monitor
// moved beside another); windows left over after that are reused in their
// order for the monitors left over, and only the rest are destroyed or
// created. Every new monitor ends up with exactly one window.
MonitorPlan PlanMonitors(const std::vector<MonitorRect>& windows, const std::vector<MonitorRect>& monitors);

}  // namespace x11

#endif
