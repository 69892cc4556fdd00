// The program's windows, one a monitor, each with the monitor's picture,
// and how they follow a change of the monitors.
#ifndef PELCOR_X11_MONITOR_WINDOWS_H
#define PELCOR_X11_MONITOR_WINDOWS_H

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "x11/atoms.h"
#include "x11/monitor_image.h"
#include "x11/monitors.h"
#include "x11/x_display.h"

namespace x11 {

// The display, and what every window of the program shares on it.
struct ProgramDisplay {
  Display* display = nullptr;
  int screen = 0;
  Window root = None;
  Visual* visual = nullptr;
  int depth = 0;
  Atoms atoms;
  WindowManager wm;
  OwnColormap colormap;
  GC gc = nullptr;
};

// One record a monitor: its rectangle, its window and its picture.
struct MonitorWindow {
  MonitorRect rect;
  Window window = None;
  std::unique_ptr<MonitorImage> image;
  // The monitor's place in Xinerama's list last asked of the window
  // manager, or -1.
  long askedXineramaIndex = -1;
};

// Reads the monitors as at start-up and brings the records in line with
// them in one pass: each window is shown, moved or resized once its own
// picture is drawn, and no sooner, so that no window shows a half-made
// picture; a small monitor may so light before a large one. At start-up
// there are no records and every monitor is new.
std::vector<MonitorWindow> FollowMonitors(ProgramDisplay* d, std::vector<MonitorWindow> windows);

// Puts back the part of a window's picture that the server says is lost.
void RepaintExposed(const std::vector<MonitorWindow>& windows, GC gc, const XExposeEvent& exposed);

// Frees every picture and destroys every window.
void DestroyWindows(Display* display, std::vector<MonitorWindow>* windows);

}  // namespace x11

#endif
