// The program while the displays change under it: modes, turns, monitors
// plugged in, out and moved, as Windows announces them with
// WM_DISPLAYCHANGE to every top-level window.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/monitor_plan.h"
#include "render_monitor.h"
#include "simulated_desktop.h"

namespace {

using desktop::Api;
using desktop::MachineConfig;
using testing_desktop::Describe;
using testing_desktop::Height;
using testing_desktop::Machine;
using testing_desktop::RunProgram;
using testing_desktop::SameRect;
using testing_desktop::Width;

const RECT kFullHd = {0, 0, 1920, 1080};
const RECT kHd = {0, 0, 1280, 720};
const RECT kPortraitRight = {1920, 0, 3000, 1920};
const RECT kRight = {1920, 0, 3200, 1024};
const RECT kLeft = {-1280, 0, 0, 1024};

struct Seen {
  RECT rect;
  HWND hwnd;
  bool visible;
  desktop::Image image;
};

std::vector<Seen> LookAtWindows() {
  std::vector<Seen> seen;
  for (const desktop::WindowInfo& window : desktop::Windows()) {
    seen.push_back({window.rect, window.hwnd, window.visible, desktop::WindowImage(window.hwnd)});
  }
  return seen;
}

desktop::InputEvent Look(std::vector<Seen>* seen) {
  return desktop::RunDuringLoop([seen] { *seen = LookAtWindows(); });
}

// Everything a finished run must have given back.
void ExpectCleanExit() {
  EXPECT_TRUE(desktop::Windows().empty());
  EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
  EXPECT_EQ(desktop::GdiMisuse(), 0);
  EXPECT_EQ(desktop::OpenKernelHandles(), 0);
  EXPECT_EQ(desktop::LiveAllocations(), 0);
  EXPECT_FALSE(desktop::LoopStarved());
}

// One window a monitor, at its rectangle, showing the pattern drawn for its
// size and depth, and no other window.
void ExpectCovered(const std::vector<Seen>& seen, const std::vector<RECT>& monitors, int bitsPerPixel) {
  std::vector<Rendering> expected;
  for (const RECT& monitor : monitors)
    expected.push_back(RenderMonitor(Width(monitor), Height(monitor), bitsPerPixel));
  EXPECT_EQ(seen.size(), monitors.size());
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto window =
        std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return SameRect(s.rect, monitors[i]); });
    ASSERT_NE(window, seen.end()) << "no window at " << Describe(monitors[i]);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->image.width, expected[i].image.width);
    EXPECT_EQ(window->image.height, expected[i].image.height);
    EXPECT_TRUE(window->image.pixels == expected[i].image.pixels)
        << "the window at " << Describe(monitors[i]) << " does not show its pattern";
  }
}

struct Change {
  const char* name;
  std::vector<RECT> before;
  std::vector<RECT> after;
  int bitsPerPixelAfter;
};

TEST(DisplayChange, EveryMonitorIsCoveredByItsOwnPatternAfterTheChange) {
  const Change changes[] = {
      {"a mode change on the only monitor", {kFullHd}, {kHd}, 32},
      {"turned to portrait", {{0, 0, 1024, 768}}, {{0, 0, 768, 1024}}, 32},
      {"a monitor plugged in", {kFullHd}, {kFullHd, kPortraitRight}, 32},
      {"a monitor unplugged", {kFullHd, kPortraitRight}, {kFullHd}, 32},
      {"a monitor moved to the other side", {kFullHd, kRight}, {kFullHd, kLeft}, 32},
      {"another monitor becomes the primary",
       {kFullHd, kRight},
       {{0, 0, 1280, 1024}, {-1920, 0, 0, 1080}},
       32},
      {"the secondary takes a new mode", {kFullHd, kRight}, {kFullHd, {1920, 0, 2944, 768}}, 32},
      {"one monitor unplugged, another plugged in",
       {kFullHd, kRight},
       {kFullHd, kLeft, {0, -768, 1024, 0}},
       32},
      {"three monitors become one", {kFullHd, kLeft, kPortraitRight}, {kHd}, 32},
      {"the depth drops to 8 bits", {kFullHd, kRight}, {kFullHd, kRight}, 8},
      {"the depth drops to 16 bits with a new mode", {kFullHd}, {kHd}, 16},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    desktop::StartMachine(Machine(change.before));
    std::vector<Seen> seen;
    const int exitCode =
        RunProgram({desktop::ChangeDisplaysDuringLoop(change.after, 0, change.bitsPerPixelAfter), Look(&seen),
                    desktop::PressKey(0, VK_ESCAPE)});
    EXPECT_EQ(exitCode, 0);
    ExpectCleanExit();
    ExpectCovered(seen, change.after, change.bitsPerPixelAfter);
  }
}

// Windows tells every top-level window; the program answers the change
// once: each window is painted once, the windows whose monitors stay are
// kept, and only the new monitor gets a new window.
TEST(DisplayChange, OneChangeIsOnePassThatKeepsTheWindowsOfMonitorsThatStay) {
  desktop::StartMachine(Machine({kFullHd, kRight, kLeft}));
  std::vector<Seen> before;
  std::vector<Seen> after;
  int paints = -1;
  int windowsMade = -1;
  const int exitCode =
      RunProgram({Look(&before), desktop::RunDuringLoop([] { desktop::ClearCallLog(); }),
                  desktop::ChangeDisplaysDuringLoop({kFullHd, kRight, kLeft, {0, -768, 1024, 0}}),
                  desktop::RunDuringLoop([&] {
                    paints = static_cast<int>(desktop::CallsMatching("BeginPaint").size());
                    windowsMade = static_cast<int>(desktop::CallsMatching("CreateWindowExA").size());
                  }),
                  Look(&after), desktop::PressKey(0, VK_ESCAPE)});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(paints, 4);
  EXPECT_EQ(windowsMade, 1);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 4u);
  for (const Seen& old : before) {
    EXPECT_TRUE(
        std::any_of(after.begin(), after.end(),
                    [&](const Seen& now) { return now.hwnd == old.hwnd && SameRect(now.rect, old.rect); }))
        << "the window at " << Describe(old.rect) << " was replaced";
  }
  ExpectCleanExit();
}

// The monitors are read once for a change, one call a monitor, however
// many windows Windows told of it.
TEST(DisplayChange, AChangeReadsTheMonitorsOnce) {
  desktop::StartMachine(Machine({kFullHd, kRight, kLeft}));
  const auto count = [](const char* call) {
    return std::count(desktop::CallLog().begin(), desktop::CallLog().end(), call);
  };
  long enumerations = -1;
  long monitorsRead = -1;
  const int exitCode =
      RunProgram({desktop::RunDuringLoop([] { desktop::ClearCallLog(); }),
                  desktop::ChangeDisplaysDuringLoop({kFullHd, kLeft, {0, -768, 1024, 0}, kPortraitRight}),
                  desktop::RunDuringLoop([&] {
                    enumerations = count("EnumDisplayMonitors");
                    monitorsRead = count("GetMonitorInfoA");
                  }),
                  desktop::PressKey(0, VK_ESCAPE)});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(enumerations, 1);
  EXPECT_EQ(monitorsRead, 4);
  ExpectCleanExit();
}

// Only Esc, a click and a close end the program: a window closed because its
// monitor went does not, and the windows that stay still end it.
TEST(DisplayChange, AWindowWithdrawnWithItsMonitorDoesNotEndTheProgram) {
  const desktop::InputEvent endings[] = {desktop::PressKey(1, VK_ESCAPE), desktop::ClickLeft(1),
                                         desktop::CloseWithAltF4(0)};
  for (const desktop::InputEvent& ending : endings) {
    desktop::StartMachine(Machine({kFullHd, kRight, kLeft}));
    bool stillRunning = false;
    const int exitCode = RunProgram({desktop::ChangeDisplaysDuringLoop({kFullHd, kLeft}),
                                     desktop::RunDuringLoop([&] { stillRunning = true; }), ending});
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(desktop::UndeliveredInput(), 0);
    ExpectCleanExit();
  }
}

// Windows 95 and NT 4.0 know the primary screen only, as at start-up.
TEST(DisplayChange, WithoutMultipleMonitorsOnlyThePrimaryScreenIsFollowed) {
  MachineConfig config = Machine({kFullHd});
  config.majorVersion = 4;
  config.minorVersion = 0;
  desktop::StartMachine(config);
  std::vector<Seen> seen;
  EXPECT_EQ(RunProgram({desktop::ChangeDisplaysDuringLoop({kHd, {1280, 0, 2304, 768}}), Look(&seen),
                        desktop::PressKey(0, VK_ESCAPE)}),
            0);
  ExpectCovered(seen, {kHd}, 32);
  ExpectCleanExit();
}

// Fifty changes, monitors coming and going and modes flipping, leave the
// program with what a fresh start on the last layout would hold.
TEST(DisplayChange, AStormOfChangesLeavesNothingBehind) {
  const std::vector<std::vector<RECT>> layouts = {
      {kFullHd}, {kFullHd, kRight}, {kHd, {1280, 0, 2560, 1024}}, {kFullHd, kLeft, kPortraitRight}, {kHd}};
  desktop::StartMachine(Machine(layouts[0]));
  std::vector<desktop::InputEvent> input;
  desktop::GdiCounts steadyObjects;
  int steadyAllocations = -1;
  input.push_back(desktop::RunDuringLoop([&] {
    steadyObjects = desktop::LiveGdiObjects();
    steadyAllocations = desktop::LiveAllocations();
  }));
  for (int change = 1; change <= 50; ++change) {
    input.push_back(desktop::ChangeDisplaysDuringLoop(
        layouts[static_cast<std::size_t>(change) % layouts.size()], 0, change % 7 == 0 ? 16 : 32));
  }
  // Back where it started.
  input.push_back(desktop::ChangeDisplaysDuringLoop(layouts[0]));
  desktop::GdiCounts finalObjects;
  int finalAllocations = -1;
  std::vector<Seen> seen;
  input.push_back(desktop::RunDuringLoop([&] {
    finalObjects = desktop::LiveGdiObjects();
    finalAllocations = desktop::LiveAllocations();
    seen = LookAtWindows();
  }));
  input.push_back(desktop::PressKey(0, VK_ESCAPE));
  EXPECT_EQ(RunProgram(input), 0);
  EXPECT_EQ(finalObjects.total(), steadyObjects.total());
  EXPECT_EQ(finalObjects.memoryDCs, steadyObjects.memoryDCs);
  EXPECT_EQ(finalObjects.bitmaps, steadyObjects.bitmaps);
  EXPECT_EQ(finalAllocations, steadyAllocations);
  EXPECT_EQ(desktop::GdiMisuse(), 0);
  ExpectCleanExit();
  ExpectCovered(seen, layouts[0], 32);
}

// A monitor whose window cannot be made stays uncovered, the others are
// served, and the next change covers it.
TEST(DisplayChange, AWindowThatCannotBeMadeIsMadeAtTheNextChange) {
  desktop::StartMachine(Machine({kFullHd}));
  std::vector<Seen> afterFailure;
  std::vector<Seen> afterRetry;
  const int exitCode =
      RunProgram({desktop::RunDuringLoop([] { desktop::FailCall(Api::CreateWindowExA, 2); }),
                  desktop::ChangeDisplaysDuringLoop({kHd, {1280, 0, 2560, 1024}}), Look(&afterFailure),
                  desktop::ChangeDisplaysDuringLoop({kHd, {1280, 0, 2560, 1024}}), Look(&afterRetry),
                  desktop::PressKey(0, VK_ESCAPE)});
  EXPECT_EQ(exitCode, 0);
  ExpectCleanExit();
  ExpectCovered(afterFailure, {kHd}, 32);
  ExpectCovered(afterRetry, {kHd, {1280, 0, 2560, 1024}}, 32);
}

// A window that cannot be made ends the visit: the monitors listed after
// it keep the windows they had, untouched, and the next change covers the
// one left bare.
TEST(DisplayChange, AWindowThatCannotBeMadeLeavesTheMonitorsAfterItAsTheyWere) {
  desktop::StartMachine(Machine({kFullHd, kRight}));
  std::vector<Seen> before;
  std::vector<Seen> afterFailure;
  std::vector<Seen> afterRetry;
  const int exitCode =
      RunProgram({Look(&before), desktop::RunDuringLoop([] {
                    desktop::FailCall(Api::CreateWindowExA, desktop::CallCount(Api::CreateWindowExA) + 1);
                  }),
                  desktop::ChangeDisplaysDuringLoop({kFullHd, kLeft, kRight}), Look(&afterFailure),
                  desktop::ChangeDisplaysDuringLoop({kFullHd, kLeft, kRight}), Look(&afterRetry),
                  desktop::PressKey(0, VK_ESCAPE)});
  EXPECT_EQ(exitCode, 0);
  ExpectCleanExit();
  ExpectCovered(afterFailure, {kFullHd, kRight}, 32);
  ExpectCovered(afterRetry, {kFullHd, kLeft, kRight}, 32);
  const auto windowAt = [](const std::vector<Seen>& seen, const RECT& rect) {
    const auto window =
        std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return SameRect(s.rect, rect); });
    return window != seen.end() ? window->hwnd : nullptr;
  };
  EXPECT_EQ(windowAt(afterFailure, kRight), windowAt(before, kRight));
}

// Past the most monitors the program covers, the ones listed first are
// covered, at start-up and after a change that lists them anew.
TEST(DisplayChange, MoreMonitorsThanCoveredKeepTheFirstOnesCovered) {
  const auto row = [](int count, int first) {
    std::vector<RECT> monitors = {{0, 0, 64, 48}};
    for (int i = 0; i < count; ++i) monitors.push_back({64 * (first + i + 1), 0, 64 * (first + i + 2), 48});
    return monitors;
  };
  const std::vector<RECT> atStart = row(kMaxOtherMonitors + 2, 0);
  const std::vector<RECT> afterChange = row(kMaxOtherMonitors + 3, 1);
  desktop::StartMachine(Machine(atStart));
  std::vector<Seen> started;
  std::vector<Seen> changed;
  const int exitCode = RunProgram({Look(&started), desktop::ChangeDisplaysDuringLoop(afterChange),
                                   Look(&changed), desktop::PressKey(0, VK_ESCAPE)});
  EXPECT_EQ(exitCode, 0);
  ExpectCleanExit();
  ExpectCovered(started, std::vector<RECT>(atStart.begin(), atStart.begin() + 1 + kMaxOtherMonitors), 32);
  ExpectCovered(changed, std::vector<RECT>(afterChange.begin(), afterChange.begin() + 1 + kMaxOtherMonitors),
                32);
}

// Every call whose failure the program handles, failing at each of its
// positions during a change: the program runs on, and gives everything back.
TEST(DisplayChange, EveryFailureDuringAChangeEndsCleanly) {
  const std::vector<RECT> before = {kFullHd, kRight, kLeft};
  const std::vector<RECT> after = {kHd, kLeft, {1280, 0, 2360, 1920}, {0, -768, 1024, 0}};
  const Api apis[] = {Api::CreateWindowExA, Api::CreateCompatibleDC, Api::CreateCompatibleBitmap,
                      Api::GetMonitorInfoA, Api::NothrowNew,         Api::LoadBitmapA};
  std::map<Api, int> callsBefore;
  std::map<Api, int> callsAfter;
  desktop::StartMachine(Machine(before));
  EXPECT_EQ(RunProgram({desktop::RunDuringLoop([&] {
                          for (Api api : apis) callsBefore[api] = desktop::CallCount(api);
                        }),
                        desktop::ChangeDisplaysDuringLoop(after), desktop::RunDuringLoop([&] {
                          for (Api api : apis) callsAfter[api] = desktop::CallCount(api);
                        }),
                        desktop::PressKey(0, VK_ESCAPE)}),
            0);
  for (Api api : apis) {
    ASSERT_GT(callsAfter[api], callsBefore[api]) << desktop::ApiName(api) << " is not called during a change";
    for (int nth = callsBefore[api] + 1; nth <= callsAfter[api]; ++nth) {
      SCOPED_TRACE(std::string(desktop::ApiName(api)) + " call " + std::to_string(nth) + " fails");
      desktop::StartMachine(Machine(before));
      desktop::FailCall(api, nth);
      bool stillRunning = false;
      EXPECT_EQ(
          RunProgram({desktop::ChangeDisplaysDuringLoop(after),
                      desktop::RunDuringLoop([&] { stillRunning = true; }), desktop::PressKey(0, VK_ESCAPE)}),
          0);
      EXPECT_TRUE(stillRunning);
      ExpectCleanExit();
    }
  }
}

}  // namespace
