// Every call whose failure the program handles, failing at each of its call
// positions in a full run: three monitors (one portrait, one at 8 bits per
// pixel), first paints, a repaint of each, input and teardown. Then every
// such call failing for good, as on a system out of a resource.
#include <gtest/gtest.h>

#include "simulated_desktop.h"

namespace {

using desktop::Api;

desktop::MachineConfig ThreeMonitors() {
  desktop::MachineConfig config =
      testing_desktop::Machine({{0, 0, 1920, 1080}, {1920, 0, 3000, 1920}, {-1024, 0, 0, 768}});
  config.monitorBitsPerPixel = {32, 32, 8};
  return config;
}

// The calls failed one position at a time. Pens and brushes are made by the
// thousand, so they fail for good only (below).
const Api kFailedAtEachPosition[] = {
    Api::CreateMutexA,  Api::CreateWindowExA, Api::CreateCompatibleDC, Api::CreateCompatibleBitmap,
    Api::CreatePalette, Api::LoadBitmapA,     Api::GetMonitorInfoA,    Api::NothrowNew};

struct RunReport {
  int exitCode = -1;
  std::size_t windows = 0;
  int windowsWithoutPattern = 0;
  int blackWindows = 0;
};

bool AllBlack(const desktop::Image& image) {
  for (COLORREF pixel : image.pixels) {
    if (pixel != RGB(0, 0, 0)) return false;
  }
  return true;
}

// What a run must have given back, however it went.
void ExpectCleanEnd(const RunReport& report) {
  EXPECT_EQ(report.exitCode, 0);
  EXPECT_FALSE(desktop::LoopStarved());
  EXPECT_TRUE(desktop::Windows().empty());
  EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
  EXPECT_EQ(desktop::GdiMisuse(), 0);
  EXPECT_EQ(desktop::OpenKernelHandles(), 0);
  EXPECT_EQ(desktop::LiveAllocations(), 0);
}

// The frame's corner is white once a window shows its pattern. The run ends
// with `ending`, or with Esc on the primary where that monitor got no window.
RunReport FullRun(const desktop::InputEvent& ending = desktop::ClickLeft(1)) {
  RunReport report;
  std::vector<desktop::InputEvent> input = {desktop::Repaint(0), desktop::Repaint(1), desktop::Repaint(2),
                                            desktop::PressKey(2, 'A')};
  input.push_back(desktop::RunDuringLoop([&report] {
    const std::vector<desktop::WindowInfo> windows = desktop::Windows();
    report.windows = windows.size();
    for (const desktop::WindowInfo& window : windows) {
      const desktop::Image image = desktop::WindowImage(window.hwnd);
      report.windowsWithoutPattern += image.At(2, 2) != RGB(255, 255, 255);
      report.blackWindows += AllBlack(image);
    }
  }));
  input.push_back(ending);
  input.push_back(desktop::PressKey(0, VK_ESCAPE));
  report.exitCode = testing_desktop::RunProgram(input);
  return report;
}

TEST(FaultSweep, EveryFailureAtEveryPositionEndsCleanly) {
  desktop::StartMachine(ThreeMonitors());
  const RunReport clean = FullRun();
  ASSERT_EQ(clean.exitCode, 0);
  ASSERT_EQ(clean.windows, 3u);
  ASSERT_EQ(clean.windowsWithoutPattern, 0);
  std::map<Api, int> calls;
  for (Api api : kFailedAtEachPosition) calls[api] = desktop::CallCount(api);

  int runs = 0;
  for (Api api : kFailedAtEachPosition) {
    ASSERT_GT(calls[api], 0) << desktop::ApiName(api) << " is never called";
    for (int position = 1; position <= calls[api]; ++position) {
      SCOPED_TRACE(std::string(desktop::ApiName(api)) + " fails at call " + std::to_string(position));
      desktop::StartMachine(ThreeMonitors());
      desktop::FailCall(api, position);
      const RunReport report = FullRun();
      ++runs;
      ExpectCleanEnd(report);
      // A canvas that failed is built again at the next paint, so after the
      // repaints every window that exists shows its pattern.
      EXPECT_EQ(report.windowsWithoutPattern, 0);
      // Only a window that could not be made or allocated, or a monitor that
      // could not be described, costs a window.
      const bool costsWindows =
          api == Api::CreateWindowExA || api == Api::GetMonitorInfoA || api == Api::NothrowNew;
      if (!costsWindows) EXPECT_EQ(report.windows, 3u);
    }
  }
  EXPECT_GT(runs, 20);
}

// A window whose first allocation fails is simply not there: the primary
// one ends the program at once, another one leaves its monitor bare and the
// other monitors served.
TEST(FaultSweep, AnAllocationThatFailsCostsOnlyItsOwnWindow) {
  struct AllocationCase {
    int failing;  // which allocation: each window takes two, primary first
    std::size_t windows;
  };
  const AllocationCase cases[] = {{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 2}, {6, 2}};
  for (const AllocationCase& c : cases) {
    SCOPED_TRACE("allocation " + std::to_string(c.failing) + " fails");
    desktop::StartMachine(ThreeMonitors());
    desktop::FailCall(Api::NothrowNew, c.failing);
    const RunReport report = FullRun(desktop::PressKey(0, VK_ESCAPE));
    ExpectCleanEnd(report);
    EXPECT_EQ(report.windows, c.windows);
    EXPECT_EQ(report.windowsWithoutPattern, 0);
  }
}

// Every call failing for good, as for a monitor too large for the driver's
// bitmaps or a system out of GDI objects: the program still ends with 0 on
// Esc or a click, and gives everything back. A canvas that can never be
// built leaves its window black; pens and brushes that cannot be made only
// make the steps draw less.
TEST(FaultSweep, CallsThatAlwaysFailLeaveAWorkingProgram) {
  struct PersistentCase {
    Api api;
    std::size_t windows;
    int blackWindows;
  };
  const PersistentCase cases[] = {
      {Api::CreateMutexA, 3, 0},           {Api::CreateWindowExA, 0, 0}, {Api::CreateCompatibleDC, 3, 3},
      {Api::CreateCompatibleBitmap, 3, 3}, {Api::CreatePalette, 3, 0},   {Api::LoadBitmapA, 3, 0},
      {Api::GetMonitorInfoA, 1, 0},        {Api::CreatePen, 3, -1},      {Api::CreateSolidBrush, 3, -1},
      {Api::CreateBrushIndirect, 3, 0},    {Api::NothrowNew, 0, 0},
  };
  for (const PersistentCase& c : cases) {
    for (const desktop::InputEvent& ending : {desktop::PressKey(0, VK_ESCAPE), desktop::ClickLeft(0)}) {
      SCOPED_TRACE(std::string(desktop::ApiName(c.api)) + " always fails, ended by " +
                   (ending.kind == desktop::InputKind::Key ? "Esc" : "a click"));
      desktop::StartMachine(ThreeMonitors());
      desktop::FailEveryCall(c.api);
      const RunReport report = FullRun(ending);
      ExpectCleanEnd(report);
      EXPECT_EQ(report.windows, c.windows);
      // -1: what the steps still draw without their pens or brushes is left
      // open; only that nothing breaks is asked.
      if (c.blackWindows >= 0) EXPECT_EQ(report.blackWindows, c.blackWindows);
      if (c.blackWindows == 0) EXPECT_EQ(report.windowsWithoutPattern, 0);
    }
  }
}

}  // namespace
