// Which window follows which monitor after a change: kept, moved, resized,
// reused for another monitor, made anew for a monitor, or withdrawn.
#include "app/monitor_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulated_desktop.h"

namespace {

using testing_desktop::Describe;
using testing_desktop::SameRect;

const int kNew = kNewWindow;

// What the plan makes of each window, named as the X11 program's plan names
// its steps. The program needs only the monitors' side of the plan: moving a
// window to its monitor's rectangle does what its step says.
enum class WindowStep {
  kKeep,      // its monitor is as it was: the window and its picture stay
  kMove,      // it covers a monitor of its size elsewhere: the picture fits
  kResize,    // it covers a monitor of another size: a new picture
  kWithdraw,  // no monitor is left for it
};

// What the plan makes of window w.
WindowStep StepOf(const MonitorPlan& plan, const RectList& windows, const RectList& monitors, int w) {
  for (int m = 0; m < monitors.count; ++m) {
    if (plan.windowFor[m] != w) continue;
    const RECT& was = windows.rects[w];
    const RECT& now = monitors.rects[m];
    if (was.left == now.left && was.top == now.top && was.right == now.right && was.bottom == now.bottom) {
      return WindowStep::kKeep;
    }
    const bool sameSize =
        was.right - was.left == now.right - now.left && was.bottom - was.top == now.bottom - now.top;
    return sameSize ? WindowStep::kMove : WindowStep::kResize;
  }
  return WindowStep::kWithdraw;
}

const WindowStep kKeep = WindowStep::kKeep;
const WindowStep kMove = WindowStep::kMove;
const WindowStep kResize = WindowStep::kResize;
const WindowStep kWithdraw = WindowStep::kWithdraw;

RectList ListOf(const std::vector<RECT>& rects) {
  RectList list;
  list.count = static_cast<int>(rects.size());
  std::copy(rects.begin(), rects.end(), list.rects);
  return list;
}

struct Planned {
  std::vector<int> windowFor;     // for each monitor
  std::vector<WindowStep> steps;  // for each window
};

Planned Plan(const std::vector<RECT>& windows, const std::vector<RECT>& monitors) {
  const RectList windowList = ListOf(windows);
  const RectList monitorList = ListOf(monitors);
  const MonitorPlan plan = PlanMonitors(windowList, monitorList);
  Planned planned;
  planned.windowFor.assign(plan.windowFor, plan.windowFor + monitors.size());
  for (int w = 0; w < windowList.count; ++w)
    planned.steps.push_back(StepOf(plan, windowList, monitorList, w));
  return planned;
}

TEST(MonitorPlan, BringsTheWindowsInLineWithTheMonitors) {
  const RECT right = {1920, 0, 3200, 1024};
  const RECT left = {-1280, 0, 0, 1024};
  const RECT rightPortrait = {1920, 0, 3000, 1920};
  const RECT rightSmaller = {1920, 0, 2944, 768};
  const RECT above = {0, -768, 1024, 0};
  const RECT below = {0, 1080, 1280, 2104};
  struct Case {
    const char* name;
    std::vector<RECT> windows;
    std::vector<RECT> monitors;
    std::vector<int> windowFor;
    std::vector<WindowStep> steps;
  };
  const Case cases[] = {
      {"nothing changed", {right, left}, {right, left}, {0, 1}, {kKeep, kKeep}},
      {"the list comes in another order", {right, left}, {left, right}, {1, 0}, {kKeep, kKeep}},
      {"a mode change", {right}, {rightSmaller}, {0}, {kResize}},
      {"a turn", {right}, {rightPortrait}, {0}, {kResize}},
      {"moved to the other side, its size kept", {right}, {left}, {0}, {kMove}},
      {"a monitor plugged in", {right}, {right, left}, {0, kNew}, {kKeep}},
      // The monitor listed first does not take the window of one that stays.
      {"a monitor plugged in, listed first", {right}, {left, right}, {kNew, 0}, {kKeep}},
      {"a monitor unplugged", {right, left}, {left}, {1}, {kWithdraw, kKeep}},
      {"every monitor unplugged", {right, left}, {}, {}, {kWithdraw, kWithdraw}},
      {"monitors back after none, as at start-up", {}, {right, left, above}, {kNew, kNew, kNew}, {}},
      {"one unplugged, two plugged in", {right, left}, {right, above, below}, {0, 1, kNew}, {kKeep, kResize}},
      {"a window that stays is not reused for a monitor listed before",
       {right, left},
       {above, right},
       {1, 0},
       {kKeep, kResize}},
      {"reused in order, the rest withdrawn",
       {right, left, above},
       {rightPortrait},
       {0},
       {kResize, kWithdraw, kWithdraw}},
      {"reused in order, the rest made", {above}, {right, left, below}, {0, kNew, kNew}, {kResize}},
      // Only an equal rectangle is matched: the rest go in the order listed,
      // whatever their corner or size.
      {"an earlier monitor has the first pick of the windows left",
       {right},
       {left, rightSmaller},
       {0, kNew},
       {kMove}},
      {"mirrored windows of equal rectangles are matched once each",
       {right, right},
       {right},
       {0},
       {kKeep, kWithdraw}},
      {"mirrored monitors of equal rectangles are matched once each",
       {right},
       {right, right},
       {0, kNew},
       {kKeep}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planned plan = Plan(c.windows, c.monitors);
    EXPECT_EQ(plan.windowFor, c.windowFor);
    EXPECT_EQ(plan.steps, c.steps);
  }
}

// As many windows and monitors as the program covers, all listed the other
// way round: each window keeps its own monitor.
TEST(MonitorPlan, MatchesAFullListInAnyOrder) {
  std::vector<RECT> windows;
  std::vector<RECT> monitors;
  for (int i = 0; i < kMaxOtherMonitors; ++i) {
    windows.push_back({i * 100, 0, i * 100 + 100, 100});
    monitors.insert(monitors.begin(), windows.back());
  }
  const Planned plan = Plan(windows, monitors);
  for (std::size_t m = 0; m < monitors.size(); ++m) {
    EXPECT_EQ(plan.windowFor[m], kMaxOtherMonitors - 1 - static_cast<int>(m));
    EXPECT_EQ(plan.steps[m], kKeep);
  }
}

// Whatever the change, each monitor now listed has exactly one window (a
// window it takes, or a new one), no window follows two monitors, a window
// whose monitor stays keeps it, and no window is withdrawn while a monitor
// gets a new one.
TEST(MonitorPlan, GivesEveryMonitorExactlyOneWindow) {
  const std::vector<RECT> pool = {{1920, 0, 3200, 1024},
                                  {1920, 0, 2944, 768},
                                  {-1280, 0, 0, 1024},
                                  {1920, 0, 3200, 1024},
                                  {0, -768, 1024, 0}};
  for (unsigned oldMask = 0; oldMask < 32; ++oldMask) {
    for (unsigned newMask = 0; newMask < 32; ++newMask) {
      std::vector<RECT> windows;
      std::vector<RECT> monitors;
      for (std::size_t i = 0; i < pool.size(); ++i) {
        if ((oldMask >> i) & 1U) windows.push_back(pool[i]);
        if ((newMask >> i) & 1U) monitors.insert(monitors.begin(), pool[i]);
      }
      SCOPED_TRACE("masks " + std::to_string(oldMask) + ", " + std::to_string(newMask));
      const Planned plan = Plan(windows, monitors);
      std::vector<int> monitorsFollowed(windows.size(), 0);
      std::vector<bool> kept(windows.size(), false);
      bool made = false;
      for (std::size_t m = 0; m < monitors.size(); ++m) {
        const int w = plan.windowFor[m];
        if (w == kNew) {
          made = true;
          continue;
        }
        ASSERT_GE(w, 0);
        ASSERT_LT(w, static_cast<int>(windows.size()));
        const std::size_t window = static_cast<std::size_t>(w);
        ++monitorsFollowed[window];
        kept[window] = SameRect(windows[window], monitors[m]);
      }
      const bool withdrawn = std::count(monitorsFollowed.begin(), monitorsFollowed.end(), 0) > 0;
      EXPECT_FALSE(withdrawn && made);
      for (std::size_t w = 0; w < windows.size(); ++w) EXPECT_LE(monitorsFollowed[w], 1) << "window " << w;
      // As many windows of a rectangle are kept as there are of it on both
      // sides: a window is never reused while its monitor stays.
      for (const RECT& rect : pool) {
        const auto equal = [&](const RECT& r) { return SameRect(r, rect); };
        long keptOfIt = 0;
        for (std::size_t w = 0; w < windows.size(); ++w) keptOfIt += equal(windows[w]) && kept[w] ? 1 : 0;
        const long onBothSides = std::min(std::count_if(windows.begin(), windows.end(), equal),
                                          std::count_if(monitors.begin(), monitors.end(), equal));
        EXPECT_EQ(keptOfIt, onBothSides) << Describe(rect);
      }
    }
  }
}

}  // namespace
