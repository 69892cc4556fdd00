// Which window follows which monitor after a change: kept, moved, given a
// new picture, destroyed, or made for a monitor that is new.
#include "x11/monitor_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using x11::MonitorPlan;
using x11::MonitorRect;
using x11::WindowFate;
using x11::WindowStep;

bool operator==(const WindowFate& a, const WindowFate& b) {
  // A destroyed window has no monitor to compare.
  return a.step == b.step && (a.step == WindowStep::kWithdraw || a.monitor == b.monitor);
}

// The 0 is a filler; the comparison above ignores it.
const WindowFate kDestroyed = {WindowStep::kWithdraw, 0};

// The number is the monitor's index in the new list, not the window's own: when the list is
// reversed, window 0 is kept on monitor 1.
WindowFate Keep(std::size_t m) {
  return {WindowStep::kKeep, m};
}
// Same size at another corner, so the picture drawn for the window still fits.
WindowFate Move(std::size_t m) {
  return {WindowStep::kMove, m};
}
// Any change of size, whether or not the corner changes too: a window reused for an unrelated
// monitor also gets this step.
WindowFate Reshape(std::size_t m) {
  return {WindowStep::kResize, m};
}

// The rows fix an order of matching. A window whose rect is still listed is kept; then the same
// corner counts before the same size; windows left over are given to the monitors left over, in
// list order. Only what remains after that is destroyed or made.
TEST(X11MonitorPlan, BringsTheWindowsInLineWithTheMonitors) {
  const MonitorRect full = {0, 0, 1920, 1080};
  const MonitorRect smaller = {0, 0, 1280, 720};
  const MonitorRect portrait = {1920, 0, 1080, 1920};
  const MonitorRect rotated = {0, 0, 768, 1024};
  const MonitorRect landscape = {0, 0, 1024, 768};
  const MonitorRect added = {640, 360, 640, 360};
  const MonitorRect left = {-1280, 0, 1280, 1024};
  // The size of portrait at another corner, which makes it a move and not a resize.
  const MonitorRect movedPortrait = {0, 1080, 1080, 1920};
  struct Case {
    const char* name;
    std::vector<MonitorRect> windows;
    std::vector<MonitorRect> monitors;
    // One fate for each window, in the order of the windows; created holds the indexes of the
    // monitors that no old window took.
    std::vector<WindowFate> fates;
    std::vector<std::size_t> created;
  };
  // In the row on corner before size, the two sizes change places: 1920x1080 and 1280x720 swap
  // corners. Matching by size first would move both windows across; matching by corner gives each
  // a new picture where it stands.
  const Case cases[] = {
      {"nothing changed", {full, portrait}, {full, portrait}, {Keep(0), Keep(1)}, {}},
      {"the list comes in another order", {full, portrait}, {portrait, full}, {Keep(1), Keep(0)}, {}},
      {"a mode change keeps the corner", {full}, {smaller}, {Reshape(0)}, {}},
      {"a rotation keeps the corner", {landscape}, {rotated}, {Reshape(0)}, {}},
      {"one of two changes mode", {full, portrait}, {smaller, portrait}, {Reshape(0), Keep(1)}, {}},
      {"a monitor added over another", {full}, {full, added}, {Keep(0)}, {1}},
      {"a monitor added to the left", {full}, {left, full}, {Keep(1)}, {0}},
      {"a monitor removed", {full, added}, {full}, {Keep(0), kDestroyed}, {}},
      {"every monitor removed", {full, portrait}, {}, {kDestroyed, kDestroyed}, {}},
      {"monitors back after none", {}, {full, portrait}, {}, {0, 1}},
      {"a monitor moved below another, its size kept",
       {full, portrait},
       {full, movedPortrait},
       {Keep(0), Move(1)},
       {}},
      // The size at the same corner wins over the same size elsewhere:
      // after a mode change the monitor is still where it was.
      {"the corner is matched before the size",
       {full, {1920, 0, 1280, 720}},
       {smaller, {1920, 0, 1920, 1080}},
       {Reshape(0), Reshape(1)},
       {}},
      {"a window with no match is reused before any is made", {full}, {portrait}, {Reshape(0)}, {}},
      {"reused in order, the rest destroyed",
       {full, added, left},
       {portrait},
       {Reshape(0), kDestroyed, kDestroyed},
       {}},
      {"reused in order, the rest made", {added}, {full, portrait, left}, {Reshape(0)}, {1, 2}},
      {"mirrored windows of equal rects are matched once each",
       {full, full},
       {full},
       {Keep(0), kDestroyed},
       {}},
      {"the whole screen after the last monitor went",
       {smaller, added},
       {{0, 0, 1920, 1080}},
       {Reshape(0), kDestroyed},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MonitorPlan plan = x11::PlanMonitors(c.windows, c.monitors);
    // This has to stop the test on a mismatch, since the loop below indexes the plan by the
    // expected fates.
    ASSERT_EQ(plan.windows.size(), c.fates.size());
    for (std::size_t i = 0; i < c.fates.size(); ++i) {
      // EXPECT_EQ would not find the operator== above: it is neither in the namespace of
      // WindowFate nor visible from googletest's templates. The plain comparison does, and the
      // step and monitor are printed by hand.
      EXPECT_TRUE(plan.windows[i] == c.fates[i])
          << "window " << i << ": step " << static_cast<int>(plan.windows[i].step) << ", monitor "
          << plan.windows[i].monitor;
    }
    EXPECT_EQ(plan.created, c.created);
  }
}

// Whatever the change, each monitor now listed has exactly one window.
TEST(X11MonitorPlan, GivesEveryMonitorExactlyOneWindow) {
  // The rects are chosen to compete: the first two share a corner, as do the third and fourth,
  // while the first and fourth share a size, as do the second and last. No two are equal, so a
  // kept window has only one possible monitor.
  const std::vector<MonitorRect> pool = {{0, 0, 1920, 1080},
                                         {0, 0, 1280, 720},
                                         {1920, 0, 1080, 1920},
                                         {1920, 0, 1920, 1080},
                                         {100, 100, 1280, 720}};
  // Each mask picks a subset of the five rects, 32 by 32 pairs in all, with no windows or no
  // monitors among them. Mask 5, binary 101, picks the first and third.
  for (unsigned oldMask = 0; oldMask < 32; ++oldMask) {
    for (unsigned newMask = 0; newMask < 32; ++newMask) {
      std::vector<MonitorRect> windows;
      std::vector<MonitorRect> monitors;
      for (std::size_t i = 0; i < pool.size(); ++i) {
        if ((oldMask >> i) & 1U) windows.push_back(pool[i]);
        if ((newMask >> i) & 1U) monitors.push_back(pool[i]);
      }
      const MonitorPlan plan = x11::PlanMonitors(windows, monitors);
      std::vector<int> covered(monitors.size(), 0);
      for (std::size_t w = 0; w < windows.size(); ++w) {
        const WindowFate& fate = plan.windows[w];
        // A destroyed window's monitor means nothing, so it must be left out before it is used as
        // an index.
        if (fate.step == WindowStep::kWithdraw) continue;
        ASSERT_LT(fate.monitor, monitors.size());
        ++covered[fate.monitor];
        const MonitorRect& was = windows[w];
        const MonitorRect& now = monitors[fate.monitor];
        // The step has to agree with the rects: keeping needs them equal, moving needs the same
        // size at another corner, and resizing needs another size.
        const bool sameSize = was.width == now.width && was.height == now.height;
        if (fate.step == WindowStep::kKeep) EXPECT_TRUE(was == now);
        if (fate.step == WindowStep::kMove) EXPECT_TRUE(sameSize && !(was == now));
        if (fate.step == WindowStep::kResize) EXPECT_FALSE(sameSize);
      }
      for (std::size_t m : plan.created) ++covered[m];
      for (std::size_t m = 0; m < monitors.size(); ++m) {
        // A count of 0 is a monitor left bare, and 2 is two windows on the same one.
        EXPECT_EQ(covered[m], 1) << "masks " << oldMask << ", " << newMask << ", monitor " << m;
      }
      // No window is destroyed while a monitor is made a new one.
      const bool destroyed = std::any_of(plan.windows.begin(), plan.windows.end(),
                                         [](const WindowFate& f) { return f.step == WindowStep::kWithdraw; });
      // At least one of the two is empty: a window to spare is reused before another is made.
      EXPECT_FALSE(destroyed && !plan.created.empty());
    }
  }
}

}  // namespace
