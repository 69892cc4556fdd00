#include "x11/monitor_plan.h"

namespace x11 {

namespace {

bool SameCorner(const MonitorRect& a, const MonitorRect& b) {
  return a.x == b.x && a.y == b.y;
}

bool SameSize(const MonitorRect& a, const MonitorRect& b) {
  return a.width == b.width && a.height == b.height;
}

}  // namespace

MonitorPlan PlanMonitors(const std::vector<MonitorRect>& windows, const std::vector<MonitorRect>& monitors) {
  MonitorPlan plan;
  plan.windows.resize(windows.size());
  std::vector<bool> windowMatched(windows.size(), false);
  std::vector<bool> monitorMatched(monitors.size(), false);

  // Each rule in turn pairs the first unmatched window with the first
  // unmatched monitor it accepts, so that an earlier, closer rule always
  // has the first pick.
  const auto pair = [&](auto accepts, WindowStep step) {
    for (std::size_t w = 0; w < windows.size(); ++w) {
      if (windowMatched[w]) continue;
      for (std::size_t m = 0; m < monitors.size(); ++m) {
        if (monitorMatched[m] || !accepts(windows[w], monitors[m])) continue;
        windowMatched[w] = monitorMatched[m] = true;
        plan.windows[w] = {step, m};
        break;
      }
    }
  };
  pair([](const MonitorRect& a, const MonitorRect& b) { return a == b; }, WindowStep::kKeep);
  pair(SameCorner, WindowStep::kResize);
  pair(SameSize, WindowStep::kMove);
  pair([](const MonitorRect&, const MonitorRect&) { return true; }, WindowStep::kResize);

  for (std::size_t m = 0; m < monitors.size(); ++m) {
    if (!monitorMatched[m]) plan.created.push_back(m);
  }
  return plan;
}

}  // namespace x11
