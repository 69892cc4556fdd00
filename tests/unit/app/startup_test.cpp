/*
 * Runs the whole program on a simulated desktop and checks its start and end: which monitors get a
 * window and in what order, what the windows show, and whether everything is given back. A test
 * first starts a machine, then sets the faults it wants, and then runs the program with a list of
 * input. The windows are gone once the run returns, so live state is captured by a callback placed
 * in that input ahead of the event that ends the loop. The call log and the counters are read
 * after the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/monitor_windows.h"
#include "render_monitor.h"
#include "simulated_desktop.h"

namespace {

using desktop::Api;
using desktop::MachineConfig;
using testing_desktop::Describe;
using testing_desktop::Machine;
using testing_desktop::RunProgram;
using testing_desktop::SameRect;

// Right and bottom are exclusive, so kPortraitRight is 3000 - 1920 = 1080 wide and starts exactly
// where kFullHd ends. Monitors left of or above the primary have negative coordinates, because the
// primary's corner is the origin.
const RECT kFullHd = {0, 0, 1920, 1080};
const RECT kPortraitRight = {1920, 0, 3000, 1920};
const RECT kLeftOfPrimary = {-1280, 0, 0, 1024};
const RECT kAbovePrimary = {0, -768, 1024, 0};

std::vector<RECT> WindowRects() {
  std::vector<RECT> rects;
  for (const desktop::WindowInfo& window : desktop::Windows()) rects.push_back(window.rect);
  return rects;
}

// Everything a finished run must have given back.
void ExpectCleanExit() {
  EXPECT_TRUE(desktop::Windows().empty());
  EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
  EXPECT_EQ(desktop::GdiMisuse(), 0);
  EXPECT_EQ(desktop::OpenKernelHandles(), 0);
  EXPECT_EQ(desktop::LiveAllocations(), 0);
  EXPECT_FALSE(desktop::LoopStarved());
  // Input left over counts as a failure here, so the event that ends the run has to be the last
  // one a test queues.
  EXPECT_EQ(desktop::UndeliveredInput(), 0);
}

// Holds the windows seen during a run, so that a test can check them after the program has taken
// them down.
class Startup : public ::testing::Test {
 protected:
  // Runs the program, looks at the windows once the loop is running, then
  // ends it with Esc on the primary monitor.
  int RunAndLook(const MachineConfig& config) {
    // The machine is started in here, which leaves no point at which a test could set a failing
    // call before the run. Tests that need one start the machine and run the program themselves.
    desktop::StartMachine(config);
    return RunProgram({desktop::RunDuringLoop([this] { seen_ = desktop::Windows(); }),
                       desktop::PressKey(config.primary, VK_ESCAPE)});
  }
  // Written only when the loop runs the callback. In a test with several runs, one that never
  // reaches its loop would leave the windows of the run before.
  std::vector<desktop::WindowInfo> seen_;
};

struct Arrangement {
  const char* name;
  std::vector<RECT> monitors;
  // Index into monitors, not a position on the desktop. It also picks the window that gets Esc in
  // RunAndLook.
  int primary;
};

TEST_F(Startup, OneTopmostPopupPerMonitorShowingItsOwnPattern) {
  const Arrangement arrangements[] = {
      {"one monitor", {{0, 0, 1024, 768}}, 0},
      {"landscape and portrait", {kFullHd, kPortraitRight}, 0},
      {"portrait primary", {{0, 0, 1080, 1920}, {1080, 0, 3000, 1080}}, 0},
      {"left of and above the primary", {kLeftOfPrimary, {0, 0, 1366, 768}, kAbovePrimary}, 1},
  };
  for (const Arrangement& arrangement : arrangements) {
    SCOPED_TRACE(arrangement.name);
    MachineConfig config = Machine(arrangement.monitors);
    config.primary = arrangement.primary;
    ASSERT_EQ(RunAndLook(config), 0);
    ASSERT_EQ(seen_.size(), arrangement.monitors.size());
    for (const RECT& monitor : arrangement.monitors) {
      // Looked up by rectangle and not by index, since the primary's window is made first while
      // the primary may stand later in the list, as in the last arrangement. With the equal counts
      // checked above and no rectangle listed twice, finding each monitor's rectangle proves one
      // window per monitor.
      auto window = std::find_if(seen_.begin(), seen_.end(),
                                 [&](const desktop::WindowInfo& w) { return SameRect(w.rect, monitor); });
      ASSERT_NE(window, seen_.end()) << "no window at " << Describe(monitor);
      EXPECT_TRUE(window->visible);
      EXPECT_TRUE(window->maximized);
      EXPECT_EQ(window->style, static_cast<DWORD>(WS_POPUP));
      EXPECT_EQ(window->exStyle, static_cast<DWORD>(WS_EX_TOPMOST));
      EXPECT_EQ(window->title, "Pelcor");
      EXPECT_EQ(window->className, "PELCOR");
    }
    ExpectCleanExit();
  }
}

TEST_F(Startup, EveryMonitorShowsThePatternForItsSize) {
  desktop::StartMachine(Machine({kFullHd, kPortraitRight, kLeftOfPrimary}));
  std::vector<desktop::Image> shown;
  ASSERT_EQ(RunProgram({desktop::RunDuringLoop([&] {
                          for (const auto& window : desktop::Windows())
                            shown.push_back(desktop::WindowImage(window.hwnd));
                        }),
                        desktop::PressKey(0, VK_ESCAPE)}),
            0);
  // Compared with the images by index, so this has to be the order in which the windows are made:
  // the primary first, then the others as enumerated.
  const std::vector<RECT> monitors = {kFullHd, kPortraitRight, kLeftOfPrimary};
  ASSERT_EQ(shown.size(), monitors.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Rendering expected =
        RenderMonitor(testing_desktop::Width(monitors[i]), testing_desktop::Height(monitors[i]), 32);
    EXPECT_EQ(shown[i].width, expected.image.width);
    EXPECT_EQ(shown[i].height, expected.image.height);
    // Compared inside EXPECT_TRUE so that a mismatch prints the monitor's index rather than the
    // contents of two pixel vectors; a full HD image alone has 1920 * 1080 = 2,073,600 pixels.
    EXPECT_TRUE(shown[i].pixels == expected.image.pixels) << "monitor " << i;
  }
}

TEST_F(Startup, ReportedVersionDecidesWhetherOtherMonitorsAreServed) {
  struct VersionCase {
    DWORD major;
    DWORD minor;
    std::size_t windows;
  };
  // Windows 95 and NT 4.0 report 4.0; 98 and Me 4.10 and 4.90; NT 3.51 has a
  // minor version of 51, which the test lets through.
  const VersionCase cases[] = {{4, 0, 1}, {4, 10, 2}, {4, 90, 2}, {5, 0, 2}, {3, 51, 2}, {10, 0, 2}};
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    MachineConfig config = Machine({kFullHd, kPortraitRight});
    config.majorVersion = c.major;
    config.minorVersion = c.minor;
    EXPECT_EQ(RunAndLook(config), 0);
    EXPECT_EQ(seen_.size(), c.windows);
    // Asked after the run, while the machine still reports this case's version. Two monitors are
    // attached, so an expected count of 2 stands for a yes: 4.0 gives one window and false, 4.10
    // gives two and true.
    EXPECT_EQ(SupportsMultipleMonitors(), c.windows == 2);
    ExpectCleanExit();
  }
}

TEST_F(Startup, WithoutAVersionOrAMonitorApiOnlyThePrimaryIsServed) {
  // One machine lacks the version and the other the monitor functions, so each condition must be
  // enough by itself to limit the program to the primary.
  MachineConfig noVersion = Machine({kFullHd, kPortraitRight});
  noVersion.versionQueryFails = true;
  MachineConfig noMonitorApi = Machine({kFullHd, kPortraitRight});
  noMonitorApi.hasMonitorApi = false;
  for (const MachineConfig& config : {noVersion, noMonitorApi}) {
    EXPECT_EQ(RunAndLook(config), 0);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(SameRect(seen_[0].rect, kFullHd));
    ExpectCleanExit();
  }
}

TEST_F(Startup, TheMonitorApiIsLookedUpNotImported) {
  RunAndLook(Machine({kFullHd, kPortraitRight}));
  // A function that user32.dll does not export would keep a program importing it from loading at
  // all, as with EnumDisplayMonitors on Windows 95. A look-up at run time can fail and leave the
  // primary served. The module is already loaded, so its handle is enough and no LoadLibrary is
  // needed.
  EXPECT_FALSE(desktop::CallsMatching("GetModuleHandleA user32.dll").empty());
  EXPECT_FALSE(desktop::CallsMatching("GetProcAddress EnumDisplayMonitors").empty());
  EXPECT_TRUE(desktop::CallsMatching("LoadLibrary").empty());
}

TEST_F(Startup, ASecondCopyEndsAtOnceWithoutAWindow) {
  desktop::StartMachine(Machine({kFullHd}));
  // The mutex has to be held after the machine starts and before the program runs. CreateMutexA
  // returns a handle even when the mutex already exists, so this early way out must close it too,
  // which the kernel handle count in ExpectCleanExit checks.
  desktop::HoldMutexInOtherProcess("Pelcorus");
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(desktop::CallCount(Api::CreateWindowExA), 0);
  EXPECT_EQ(desktop::CallsMatching("ShowWindow").size(), 0u);
  ExpectCleanExit();
}

TEST_F(Startup, ACopyStartedWhileOneRunsLeavesTheRunningOneAlone) {
  desktop::StartMachine(Machine({kFullHd, kPortraitRight}));
  std::size_t windowsBefore = 0;
  std::size_t windowsAfter = 0;
  // Starts at -1 so that a callback that never ran cannot pass for a second copy that ended with
  // 0.
  int secondExit = -1;
  const int firstExit = RunProgram({desktop::RunDuringLoop([&] {
                                      windowsBefore = desktop::Windows().size();
                                      char commandLine[] = "";
                                      // WinMain is entered again from inside the first copy's
                                      // message loop, in the same process. The second call
                                      // therefore shares any global state with the first and must
                                      // return without touching its windows.
                                      secondExit =
                                          WinMain(softgdi::ModuleInstance(), nullptr, commandLine, 1);
                                      windowsAfter = desktop::Windows().size();
                                    }),
                                    desktop::PressKey(1, VK_ESCAPE)});
  EXPECT_EQ(secondExit, 0);
  EXPECT_EQ(windowsBefore, 2u);
  EXPECT_EQ(windowsAfter, 2u);
  EXPECT_EQ(firstExit, 0);
  ExpectCleanExit();
}

TEST_F(Startup, RunsWithoutTheGuardWhenTheMutexCannotBeMade) {
  desktop::StartMachine(Machine({kFullHd}));
  desktop::FailCall(Api::CreateMutexA, 1);
  EXPECT_EQ(RunProgram({desktop::PressKey(0, VK_ESCAPE)}), 0);
  // Exit code 0 alone would not tell the two outcomes apart, since a second copy also ends with 0.
  // The one window shows that a failed mutex is not taken for a running copy.
  EXPECT_EQ(desktop::CallCount(Api::CreateWindowExA), 1);
  ExpectCleanExit();
}

TEST_F(Startup, APrimaryWindowThatCannotBeMadeEndsTheProgram) {
  desktop::StartMachine(Machine({kFullHd, kPortraitRight}));
  desktop::FailCall(Api::CreateWindowExA, 1);
  EXPECT_EQ(RunProgram({}), 0);
  // The other monitors are enumerated only after the primary window exists, so its failure must
  // leave no enumeration in the log.
  EXPECT_TRUE(desktop::CallsMatching("EnumDisplayMonitors").empty());
  EXPECT_FALSE(desktop::LoopStarved());
  ExpectCleanExit();
}

TEST_F(Startup, AFailedSecondaryWindowStopsTheEnumeration) {
  const std::vector<RECT> monitors = {kFullHd, kPortraitRight, kLeftOfPrimary, {3000, 0, 4024, 768}};
  struct FailureCase {
    int failingCreate;  // 1 is the primary window
    std::size_t windows;
  };
  // With {3, 2}, call 1 makes the primary window and call 2 the portrait one; call 3, for
  // kLeftOfPrimary, fails. Two windows remain, and the monitor at 3000 gets none although its own
  // call would have succeeded. Had the enumeration gone on, there would be three.
  for (const FailureCase& c : {FailureCase{2, 1}, FailureCase{3, 2}, FailureCase{4, 3}}) {
    SCOPED_TRACE("CreateWindowExA call " + std::to_string(c.failingCreate) + " fails");
    desktop::StartMachine(Machine(monitors));
    desktop::FailCall(Api::CreateWindowExA, c.failingCreate);
    // Queued ahead of the Esc given to RunProgram, so the windows are captured while they still
    // stand.
    desktop::QueueInput({desktop::RunDuringLoop([this] { seen_ = desktop::Windows(); })});
    EXPECT_EQ(RunProgram({desktop::PressKey(0, VK_ESCAPE)}), 0);
    ASSERT_EQ(seen_.size(), c.windows);
    // The windows that exist are those of the monitors visited first.
    for (std::size_t i = 0; i < c.windows; ++i) EXPECT_TRUE(SameRect(seen_[i].rect, monitors[i]));
    ExpectCleanExit();
  }
}

// Each monitor is read, then its window made and painted, before the next
// monitor is read; a window that cannot be made leaves the monitors after
// it unread.
TEST_F(Startup, EachMonitorIsReadThenCoveredBeforeTheNext) {
  const std::vector<RECT> monitors = {kFullHd, kPortraitRight, kLeftOfPrimary};
  // Reduces the call log to the order of three kinds of call. The name is the text before the
  // first space; a call logged without arguments has none, and substr then takes the whole entry.
  const auto steps = [] {
    std::string sequence;
    for (const std::string& call : desktop::CallLog()) {
      const std::string name = call.substr(0, call.find(' '));
      if (name == "GetMonitorInfoA") sequence += "read ";
      if (name == "CreateWindowExA") sequence += "make ";
      if (name == "BeginPaint") sequence += "paint ";
    }
    return sequence;
  };
  struct OrderCase {
    int failingCreate;  // 1 is the primary window; 0 for none
    const char* expected;
  };
  // In the first case the primary is made and painted before anything is read. The enumeration
  // then reads the primary, which gets no second window, and goes on with read, make, paint for
  // each of the other two. A failed CreateWindowExA is still logged, so the failing cases end in
  // "make" with no paint or read after it.
  const OrderCase cases[] = {
      {0, "make paint read read make paint read make paint "},
      {2, "make paint read read make "},
      {3, "make paint read read make paint read make "},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE("CreateWindowExA call " + std::to_string(c.failingCreate) + " fails");
    desktop::StartMachine(Machine(monitors));
    if (c.failingCreate != 0) desktop::FailCall(Api::CreateWindowExA, c.failingCreate);
    std::string beforeLoop;
    // The log is taken at the start of the loop, so that nothing painted later is mixed into the
    // start-up order.
    RunProgram({desktop::RunDuringLoop([&] { beforeLoop = steps(); }), desktop::PressKey(0, VK_ESCAPE)});
    EXPECT_EQ(beforeLoop, c.expected);
    ExpectCleanExit();
  }
}

TEST_F(Startup, AMonitorThatCannotBeDescribedOrIsEmptyIsSkipped) {
  // GetMonitorInfoA is asked once per monitor, in enumeration order.
  desktop::StartMachine(Machine({kFullHd, kPortraitRight, kLeftOfPrimary}));
  // Call 2 is the portrait monitor's. Unlike a window that cannot be made, this does not stop the
  // enumeration: kLeftOfPrimary, listed after it, still gets its window.
  desktop::FailCall(Api::GetMonitorInfoA, 2);
  desktop::QueueInput({desktop::RunDuringLoop([this] { seen_ = desktop::Windows(); })});
  EXPECT_EQ(RunProgram({desktop::PressKey(0, VK_ESCAPE)}), 0);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_TRUE(SameRect(seen_[0].rect, kFullHd));
  EXPECT_TRUE(SameRect(seen_[1].rect, kLeftOfPrimary));
  ExpectCleanExit();

  // The middle monitor has equal left and right edges, so its width is 1920 - 1920 = 0.
  EXPECT_EQ(RunAndLook(Machine({kFullHd, {1920, 0, 1920, 1080}, kPortraitRight})), 0);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_TRUE(SameRect(seen_[1].rect, kPortraitRight));
  ExpectCleanExit();
}

struct Ending {
  const char* name;
  desktop::InputEvent event;
};

TEST_F(Startup, EscAClickOrACloseOnAnyMonitorEndsWithZero) {
  const Ending endings[] = {
      {"Esc on the primary", desktop::PressKey(0, VK_ESCAPE)},
      {"Esc on the second monitor", desktop::PressKey(1, VK_ESCAPE)},
      {"click on the primary", desktop::ClickLeft(0)},
      {"click on the second monitor", desktop::ClickLeft(1)},
      {"Alt+F4 on the primary", desktop::CloseWithAltF4(0)},
      {"Alt+F4 on the second monitor", desktop::CloseWithAltF4(1)},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    desktop::StartMachine(Machine({kFullHd, kPortraitRight}, 8));
    // A key other than Esc and a repaint change nothing.
    EXPECT_EQ(RunProgram({desktop::PressKey(0, 'A'), desktop::Repaint(1),
                          desktop::RunDuringLoop([this] { seen_ = desktop::Windows(); }), ending.event}),
              0);
    // The callback runs after the other key and the repaint but before the ending event, so two
    // windows here show that neither of those closed one. The ending event then has to take down
    // both windows, whichever one received it.
    EXPECT_EQ(seen_.size(), 2u);
    ExpectCleanExit();
  }
}

TEST_F(Startup, TeardownDestroysThePrimaryWindowOnlyWhenItStillExists) {
  // A click leaves every window standing; WinMain takes them down.
  desktop::StartMachine(Machine({kFullHd}));
  EXPECT_EQ(RunProgram({desktop::ClickLeft(0)}), 0);
  // With a single monitor, exactly one call is right on either path. Destroying the window again
  // after Esc would make the count 2 in the second run.
  EXPECT_EQ(desktop::CallsMatching("DestroyWindow").size(), 1u);
  ExpectCleanExit();
  // Esc has already destroyed the primary window when the loop ends.
  desktop::StartMachine(Machine({kFullHd}));
  EXPECT_EQ(RunProgram({desktop::PressKey(0, VK_ESCAPE)}), 0);
  EXPECT_EQ(desktop::CallsMatching("DestroyWindow").size(), 1u);
  ExpectCleanExit();
}

TEST_F(Startup, AllWindowsShareOneClassWhoseBrushIsNotLeaked) {
  desktop::StartMachine(Machine({kFullHd, kPortraitRight, kLeftOfPrimary}));
  int classes = 0;
  EXPECT_EQ(RunProgram({desktop::RunDuringLoop([&] { classes = desktop::RegisteredClassCount(); }),
                        desktop::PressKey(0, VK_ESCAPE)}),
            0);
  EXPECT_EQ(classes, 1);
  // Counted apart from the classes, because a repeated registration of the same name fails and
  // would leave the class count at 1.
  EXPECT_EQ(desktop::CallsMatching("RegisterClassExA").size(), 1u);
  ExpectCleanExit();
}

TEST_F(Startup, EveryWindowIsPaintedBeforeTheLoopRuns) {
  desktop::StartMachine(Machine({kFullHd, kPortraitRight, kLeftOfPrimary}));
  std::size_t paintsBeforeLoop = 0;
  RunProgram({desktop::RunDuringLoop([&] { paintsBeforeLoop = desktop::CallsMatching("BeginPaint").size(); }),
              desktop::PressKey(0, VK_ESCAPE)});
  EXPECT_EQ(paintsBeforeLoop, 3u);
  // Counted over the whole run, so one bitmap per window also means that no canvas was built a
  // second time once the loop was running.
  EXPECT_EQ(desktop::CallCount(Api::CreateCompatibleBitmap), 3);
}

}  // namespace
