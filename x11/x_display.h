// What the X server says about its monitors and its window manager.
#ifndef PELCOR_X11_X_DISPLAY_H
#define PELCOR_X11_X_DISPLAY_H

#include <X11/Xlib.h>

#include "x11/monitors.h"

namespace x11 {

MonitorChoice QueryMonitors(Display* display, int screen);

// Xinerama's screens in its own order, as a window manager numbers them;
// none where it is not active.
std::vector<MonitorRect> XineramaScreens(Display* display);

// Whether an EWMH window manager runs, and which of its hints it supports.
struct WindowManager {
  bool running = false;
  bool fullscreenMonitors = false;
};
WindowManager QueryWindowManager(Display* display, int screen);

}  // namespace x11

#endif
