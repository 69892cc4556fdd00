/*
 * Asks the X server for its monitors and its window manager, and recognises the events after which
 * the monitors must be read again. QueryMonitors gathers both extensions' lists and the whole
 * screen, and leaves the choice to ChooseMonitors. WatchDisplayChanges selects the events and
 * returns the base by which IsDisplayChange knows RandR's. What Xlib allocates for an answer is
 * copied out and freed here.
 */
#include "x11/x_display.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include "x11/x_errors.h"

namespace x11 {

namespace {

std::vector<MonitorRect> RandRMonitors(Display* display, int screen) {
  std::vector<MonitorRect> result;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // Monitor objects came with RandR 1.5: version 1.4 counts as 104 and is turned away, 1.5 as 105.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major * 100 + minor < 105) {
    return result;
  }
  int count = 0;
  // True asks for active monitors only.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    result.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return result;
}

// The window a property names, or None.
Window WindowProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window result = None;
  // The length is in 32-bit units, so 1 is a single window id. An absent property also returns
  // Success, with type None, hence the checks before data is read.
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    // Xlib hands over format 32 items as longs, even where a long has 64 bits, so the data can be
    // read as a Window.
    result = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return result;
}

}  // namespace

MonitorChoice QueryMonitors(Display* display, int screen) {
  // These sizes come from Xlib's own record, not from a new request; IsDisplayChange keeps it
  // current.
  const MonitorRect whole = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  return ChooseMonitors(RandRMonitors(display, screen), XineramaScreens(display), whole);
}

std::vector<MonitorRect> XineramaScreens(Display* display) {
  std::vector<MonitorRect> result;
  int eventBase = 0;
  int errorBase = 0;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) {
    return result;
  }
  int count = 0;
  XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
  for (int i = 0; screens != nullptr && i < count; ++i) {
    result.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
  }
  if (screens != nullptr) XFree(screens);
  return result;
}

WindowManager QueryWindowManager(Display* display, int screen, const Atoms& atoms) {
  WindowManager wm;
  const Window root = RootWindow(display, screen);
  const Atom check = atoms.netSupportingWmCheck;
  const Window child = WindowProperty(display, root, check);
  // A stale property from a window manager that has gone names a window
  // that no longer points at itself, or that no longer is.
  if (child == None) return wm;
  Window named = None;
  // The child can vanish at any moment, so an error is an expected answer here and is counted
  // instead of reaching the handler for stray errors.
  const bool gone = RefusedByServer(display, [&] { named = WindowProperty(display, child, check); });
  wm.running = !gone && named == child;
  if (!wm.running) return wm;

  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads at most 4096 atoms; a hint listed after those would not be noticed.
  if (XGetWindowProperty(display, root, atoms.netSupported, 0, 4096, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const Atom* listed = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (listed[i] == atoms.netWmFullscreenMonitors) wm.fullscreenMonitors = true;
    }
  }
  if (data != nullptr) XFree(data);
  return wm;
}

int WatchDisplayChanges(Display* display, int screen) {
  const Window root = RootWindow(display, screen);
  // Replaces the event mask this client had on the root, so any further root event has to be added
  // to this call.
  XSelectInput(display, root, StructureNotifyMask);
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) {
    return -1;
  }
  int mask = RRScreenChangeNotifyMask;
  // CRTC and output events need RandR 1.2, which counts as 102.
  if (major * 100 + minor >= 102) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
  XRRSelectInput(display, root, mask);
  return eventBase;
}

bool IsDisplayChange(Display* display, int screen, int randrEventBase, XEvent* event) {
  const bool rootConfigured =
      event->type == ConfigureNotify && event->xconfigure.window == RootWindow(display, screen);
  // A base of -1 must not be added to, as the sums would not be RandR's event numbers. RRNotify
  // covers both CRTC and output changes.
  const bool randr = randrEventBase >= 0 && (event->type == randrEventBase + RRScreenChangeNotify ||
                                             event->type == randrEventBase + RRNotify);
  if (!rootConfigured && !randr) return false;
  // Without this, DisplayWidth and DisplayHeight would keep the old size, and QueryMonitors would
  // fall back on a stale rectangle.
  XRRUpdateConfiguration(event);
  return true;
}

}  // namespace x11
