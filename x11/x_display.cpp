/*
 * Asks the X server for the monitors' rectangles and for the window manager, and picks out the
 * events that mean the monitors changed. QueryMonitors gathers RandR's list, Xinerama's list and
 * the whole screen, and leaves the choice to ChooseMonitors. Nothing is kept between calls, so the
 * caller must carry the number from WatchDisplayChanges to IsDisplayChange. An event should pass
 * through IsDisplayChange before the monitors are queried again.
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
  // Monitor requests came with RandR 1.5; an older server would answer one with an error.
  if (RandRVersion(display) < 105) return result;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    result.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return result;
}

// The first `most` items of a property of 32-bit items of `type` (which
// Xlib hands over as longs); none where the window has no such property.
std::vector<unsigned long> PropertyItems(Display* display, Window window, Atom property, Atom type,
                                         long most) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // The call also succeeds when the property is absent or of another type, so the type and format
  // it reports decide whether the data is read.
  if (XGetWindowProperty(display, window, property, 0, most, False, type, &actualType, &format, &count,
                         &after, &data) == Success &&
      actualType == type && format == 32) {
    const unsigned long* listed = reinterpret_cast<const unsigned long*>(data);
    items.assign(listed, listed + count);
  }
  // Xlib can hand over a buffer even when there are no items, so it is freed outside the check
  // above.
  if (data != nullptr) XFree(data);
  return items;
}

// The window a property names, or None.
Window WindowProperty(Display* display, Window window, Atom property) {
  const std::vector<unsigned long> items = PropertyItems(display, window, property, XA_WINDOW, 1);
  return items.size() == 1 ? static_cast<Window>(items[0]) : None;
}

}  // namespace

int RandRVersion(Display* display) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor))
    return 0;
  return major * 100 + minor;
}

MonitorChoice QueryMonitors(Display* display, int screen) {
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
  // The child may already be destroyed, and reading its property then gives a BadWindow error.
  // RefusedByServer has run the lambda by the time it returns, so `named` can be compared next.
  const bool gone = RefusedByServer(display, [&] { named = WindowProperty(display, child, check); });
  wm.running = !gone && named == child;
  if (!wm.running) return wm;

  for (unsigned long atom : PropertyItems(display, root, atoms.netSupported, XA_ATOM, 4096)) {
    if (atom == atoms.netWmFullscreenMonitors) wm.fullscreenMonitors = true;
  }
  return wm;
}

int WatchDisplayChanges(Display* display, int screen) {
  const Window root = RootWindow(display, screen);
  // This replaces the whole event mask this client had on the root. It comes before the RandR
  // check so that ConfigureNotify arrives even when -1 is returned.
  XSelectInput(display, root, StructureNotifyMask);
  const int version = RandRVersion(display);
  int eventBase = 0;
  int errorBase = 0;
  if (version == 0 || !XRRQueryExtension(display, &eventBase, &errorBase)) return -1;
  int mask = RRScreenChangeNotifyMask;
  // These two kinds came with RandR 1.2, and both arrive as RRNotify.
  if (version >= 102) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
  XRRSelectInput(display, root, mask);
  return eventBase;
}

bool IsDisplayChange(Display* display, int screen, int randrEventBase, XEvent* event) {
  const bool rootConfigured =
      event->type == ConfigureNotify && event->xconfigure.window == RootWindow(display, screen);
  // With a base of 89, the types 89 and 90 match; a base of -1 matches none.
  const bool randr = randrEventBase >= 0 && (event->type == randrEventBase + RRScreenChangeNotify ||
                                             event->type == randrEventBase + RRNotify);
  if (!rootConfigured && !randr) return false;
  // DisplayWidth and DisplayHeight read sizes stored in Xlib, so without this QueryMonitors would
  // build its whole-screen rectangle from the old size.
  XRRUpdateConfiguration(event);
  return true;
}

}  // namespace x11
