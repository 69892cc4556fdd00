// Every call whose failure the program handles, failing at each of its call
// positions in a full run: three monitors (one portrait, one at 8 bits per
// pixel), first paints, a repaint of each, input and teardown.
#include <gtest/gtest.h>

#include "simulated_desktop.h"

namespace {

using hostwin32::Api;

hostwin32::MachineConfig ThreeMonitors() {
  hostwin32::MachineConfig config =
      testing_desktop::Machine({{0, 0, 1920, 1080}, {1920, 0, 3000, 1920}, {-1024, 0, 0, 768}});
  config.monitorBitsPerPixel = {32, 32, 8};
  return config;
}

struct RunReport {
  int exitCode = -1;
  std::size_t windows = 0;
  int windowsWithoutPattern = 0;
};

// The frame's corner is white once a window shows its pattern.
RunReport FullRun() {
  RunReport report;
  std::vector<hostwin32::InputEvent> input = {hostwin32::Repaint(0), hostwin32::Repaint(1),
                                              hostwin32::Repaint(2), hostwin32::PressKey(2, 'A')};
  input.push_back(hostwin32::RunDuringLoop([&report] {
    const std::vector<hostwin32::WindowInfo> windows = hostwin32::Windows();
    report.windows = windows.size();
    for (const hostwin32::WindowInfo& window : windows) {
      report.windowsWithoutPattern += hostwin32::WindowImage(window.hwnd).At(2, 2) != RGB(255, 255, 255);
    }
  }));
  // A click on the portrait monitor ends the run; where that monitor got no
  // window, Esc on the primary does.
  input.push_back(hostwin32::ClickLeft(1));
  input.push_back(hostwin32::PressKey(0, VK_ESCAPE));
  report.exitCode = testing_desktop::RunProgram(input);
  return report;
}

TEST(FaultSweep, EveryFailureAtEveryPositionEndsCleanly) {
  hostwin32::StartMachine(ThreeMonitors());
  const RunReport clean = FullRun();
  ASSERT_EQ(clean.exitCode, 0);
  ASSERT_EQ(clean.windows, 3u);
  ASSERT_EQ(clean.windowsWithoutPattern, 0);
  std::map<Api, int> calls;
  for (Api api : hostwin32::kInjectableApis) calls[api] = hostwin32::CallCount(api);

  int runs = 0;
  for (Api api : hostwin32::kInjectableApis) {
    ASSERT_GT(calls[api], 0) << hostwin32::ApiName(api) << " is never called";
    for (int position = 1; position <= calls[api]; ++position) {
      SCOPED_TRACE(std::string(hostwin32::ApiName(api)) + " fails at call " + std::to_string(position));
      hostwin32::StartMachine(ThreeMonitors());
      hostwin32::FailCall(api, position);
      const RunReport report = FullRun();
      ++runs;
      EXPECT_EQ(report.exitCode, 0);
      EXPECT_FALSE(hostwin32::LoopStarved());
      EXPECT_TRUE(hostwin32::Windows().empty());
      EXPECT_EQ(hostwin32::LiveGdiObjects().total(), 0);
      EXPECT_EQ(hostwin32::GdiMisuse(), 0);
      EXPECT_EQ(hostwin32::OpenKernelHandles(), 0);
      // A canvas that failed is built again at the next paint, so after the
      // repaints every window that exists shows its pattern.
      EXPECT_EQ(report.windowsWithoutPattern, 0);
      // Only a window that could not be made, or a monitor that could not be
      // described, costs a window.
      const bool costsWindows = api == Api::CreateWindowExA || api == Api::GetMonitorInfoA;
      if (!costsWindows) EXPECT_EQ(report.windows, 3u);
    }
  }
  EXPECT_GT(runs, 20);
}

}  // namespace
