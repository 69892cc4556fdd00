// What the X server says about its monitors and its window manager.
#ifndef PELCOR_X11_X_DISPLAY_H
#define PELCOR_X11_X_DISPLAY_H

#include <X11/Xlib.h>

#include <vector>

#include "x11/atoms.h"
#include "x11/monitors.h"

namespace x11 {

MonitorChoice QueryMonitors(Display* display, int screen);

// RandR's version as major * 100 + minor (1.5 is 105); 0 where the server
// has no RandR.
int RandRVersion(Display* display);

// Xinerama's screens in its own order, as a window manager numbers them;
// none where it is not active.
std::vector<MonitorRect> XineramaScreens(Display* display);

// Whether an EWMH window manager runs, and which of its hints it supports.
struct WindowManager {
  bool running = false;
  bool fullscreenMonitors = false;
};
WindowManager QueryWindowManager(Display* display, int screen, const Atoms& atoms);

// Asks for the events that tell of a change of the monitors: RandR's screen
// change (and its CRTC and output changes where it has them) and the root's
// ConfigureNotify, which is all that a monitor set or deleted by hand gives.
// Returns RandR's first event number, or -1 where there is no RandR.
int WatchDisplayChanges(Display* display, int screen);

// Whether `event` tells of a change of the monitors; Xlib's idea of the
// screen's size is brought up to date on the way.
bool IsDisplayChange(Display* display, int screen, int randrEventBase, XEvent* event);

}  // namespace x11

#endif
