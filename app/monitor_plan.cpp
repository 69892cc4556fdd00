#include "app/monitor_plan.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A window over exactly a monitor's rectangle keeps it; among equal ones, a
// monitor listed earlier takes the window given earlier.
void KeepWindowsOfMonitorsThatStay(const RectList& windows, const RectList& monitors, bool* taken,
                                   MonitorPlan* plan) {
  for (int m = 0; m < monitors.count; ++m) {
    plan->windowFor[m] = kNewWindow;
    for (int w = 0; w < windows.count; ++w) {
      if (!taken[w] && SameRect(windows.rects[w], monitors.rects[m])) {
        taken[w] = true;
        plan->windowFor[m] = w;
        break;
      }
    }
  }
}

// The windows left over cover the monitors left over, both in order.
void ReuseWindowsLeft(const RectList& windows, const RectList& monitors, bool* taken, MonitorPlan* plan) {
  int w = 0;
  for (int m = 0; m < monitors.count; ++m) {
    if (plan->windowFor[m] != kNewWindow) continue;
    while (w < windows.count && taken[w]) ++w;
    if (w == windows.count) return;
    taken[w] = true;
    plan->windowFor[m] = w;
  }
}

}  // namespace

MonitorPlan PlanMonitors(const RectList& windows, const RectList& monitors) {
  // Only the monitors listed have an entry; KeepWindowsOfMonitorsThatStay
  // gives each of them one.
  MonitorPlan plan;
  bool taken[kMaxOtherMonitors];
  for (int w = 0; w < windows.count; ++w) taken[w] = false;
  KeepWindowsOfMonitorsThatStay(windows, monitors, taken, &plan);
  ReuseWindowsLeft(windows, monitors, taken, &plan);
  return plan;
}
