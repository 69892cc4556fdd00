// Which monitors the X11 program covers, from what RandR, Xinerama and the
// screen report.
#include "x11/monitors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using x11::MonitorRect;
using x11::MonitorSource;

// The first source with a monitor of some size is used whole, and the lists are never mixed. Empty
// rects are dropped before that choice, so a RandR list of nothing but empty ones falls through to
// Xinerama.
TEST(X11Monitors, FallsBackFromRandRToXineramaToTheScreen) {
  // The box around left and portrait: 1920 + 1080 wide and 1920 high, the taller of the two.
  const MonitorRect screen = {0, 0, 3000, 1920};
  const MonitorRect left = {0, 0, 1920, 1080};
  const MonitorRect portrait = {1920, 0, 1080, 1920};
  const MonitorRect offset = {-1280, 200, 1280, 1024};
  struct Case {
    const char* name;
    std::vector<MonitorRect> randr;
    std::vector<MonitorRect> xinerama;
    MonitorRect screen;
    MonitorSource source;
    std::vector<MonitorRect> expected;
  };
  // A rect is empty when either side is 0, as in 0x10 and 10x0. Of equal rects the first is kept,
  // and the order of the source's list stays.
  const Case cases[] = {
      {"RandR wins over Xinerama",
       {left, portrait},
       {screen},
       screen,
       MonitorSource::kRandR,
       {left, portrait}},
      {"Xinerama where RandR lists none",
       {},
       {left, portrait},
       screen,
       MonitorSource::kXinerama,
       {left, portrait}},
      {"RandR's only monitor has no size",
       {{0, 0, 0, 0}},
       {portrait},
       screen,
       MonitorSource::kXinerama,
       {portrait}},
      {"neither lists one", {}, {}, screen, MonitorSource::kScreen, {screen}},
      {"both list only empty ones",
       {{5, 5, 0, 10}},
       {{0, 0, 10, 0}},
       screen,
       MonitorSource::kScreen,
       {screen}},
      {"an empty monitor among others gets no window",
       {left, {1920, 0, 0, 1080}, portrait},
       {},
       screen,
       MonitorSource::kRandR,
       {left, portrait}},
      {"mirrored outputs get one window",
       {},
       {left, left, portrait},
       screen,
       MonitorSource::kXinerama,
       {left, portrait}},
      {"negative offsets are kept", {offset, left}, {}, screen, MonitorSource::kRandR, {offset, left}},
      {"tiny monitors still get a window", {{0, 0, 1, 9}}, {}, screen, MonitorSource::kRandR, {{0, 0, 1, 9}}},
      {"a screen of no size gives nothing", {}, {}, {0, 0, 0, 0}, MonitorSource::kNothing, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const x11::MonitorChoice choice = x11::ChooseMonitors(c.randr, c.xinerama, c.screen);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.monitors, c.expected);
  }
}

// A window manager names a fullscreen window's monitor by its place in
// Xinerama's list, which need not be its place among the windows.
TEST(X11Monitors, NamesEachMonitorByItsPlaceInXineramasList) {
  const MonitorRect left = {0, 0, 1920, 1080};
  const MonitorRect portrait = {1920, 0, 1080, 1920};
  // At the same corner as portrait, so a search by corner alone would stop here and answer 1 where
  // 2 is right.
  const MonitorRect empty = {1920, 0, 0, 1080};
  struct Case {
    const char* name;
    std::vector<MonitorRect> xinerama;
    MonitorRect monitor;
    // An index into the list as Xinerama gives it, or -1 when the monitor is not in it.
    long expected;
  };
  // Mirrored and empty entries still take up a place: in left, left, portrait the portrait monitor
  // has the second window but index 2. Of two equal entries the first is named.
  const Case cases[] = {
      {"side by side", {left, portrait}, portrait, 1},
      {"listed in another order", {portrait, left}, left, 1},
      {"after a mirrored pair, which has one window", {left, left, portrait}, portrait, 2},
      {"a mirrored pair names its first", {left, left, portrait}, left, 0},
      {"after an empty monitor, which has none", {left, empty, portrait}, portrait, 2},
      {"not listed (RandR's only)", {left}, portrait, -1},
      {"Xinerama not active", {}, left, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x11::XineramaIndex(c.xinerama, c.monitor), c.expected);
  }
}

}  // namespace
