// Which rectangles of the X screen get a window of their own.
#ifndef PELCOR_X11_MONITORS_H
#define PELCOR_X11_MONITORS_H

#include <vector>

namespace x11 {

struct MonitorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const MonitorRect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

enum class MonitorSource { kRandR, kXinerama, kScreen, kNothing };

struct MonitorChoice {
  MonitorSource source = MonitorSource::kNothing;
  std::vector<MonitorRect> monitors;
};

// RandR's monitors where it lists any of non-zero size, else Xinerama's,
// else the whole screen. Monitors of zero size are dropped, and a rectangle
// listed twice (mirrored outputs) gets one window.
MonitorChoice ChooseMonitors(const std::vector<MonitorRect>& randr, const std::vector<MonitorRect>& xinerama,
                             const MonitorRect& screen);

// The index of `monitor` in Xinerama's list, by which a window manager's
// _NET_WM_FULLSCREEN_MONITORS names it; -1 where Xinerama does not list it.
// It is not the monitor's place in ChooseMonitors' list, which leaves out
// mirrored and empty monitors and may come from RandR.
long XineramaIndex(const std::vector<MonitorRect>& xinerama, const MonitorRect& monitor);

}  // namespace x11

#endif
