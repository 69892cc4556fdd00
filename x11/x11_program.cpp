#include "x11/x11_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "x11/monitor_image.h"
#include "x11/x_display.h"

namespace x11 {

namespace {

// The server went away: nothing can be cleaned up through it, and Xlib
// must not be returned to.
int OnConnectionLost(Display* /*display*/) {
  std::fputs("pelcor: lost the connection to the X display\n", stderr);
  _exit(1);
}

// One copy a display: the selection is taken and checked under a server
// grab, so two copies starting together cannot both see it free.
bool TakeInstanceSelection(Display* display, int screen, Window owner) {
  const std::string name = "PELCOR_S" + std::to_string(screen);
  const Atom selection = XInternAtom(display, name.c_str(), False);
  XGrabServer(display);
  bool ours = false;
  if (XGetSelectionOwner(display, selection) == None) {
    XSetSelectionOwner(display, selection, owner, CurrentTime);
    ours = XGetSelectionOwner(display, selection) == owner;
  }
  XUngrabServer(display);
  XFlush(display);
  return ours;
}

struct MonitorWindow {
  Window window = None;
  MonitorRect rect;
  std::unique_ptr<MonitorImage> image;
};

void SetWindowProperties(Display* display, Window window, const MonitorRect& rect, bool managed) {
  XStoreName(display, window, "Pelcor");
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const char title[] = "Pelcor";
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  char resName[] = "pelcor";
  char resClass[] = "Pelcor";
  XClassHint hint = {resName, resClass};
  XSetClassHint(display, window, &hint);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  // A window manager is asked for the monitor's exact rectangle.
  XSizeHints size = {};
  size.flags = USPosition | USSize | PMinSize | PMaxSize;
  size.x = rect.x;
  size.y = rect.y;
  size.width = size.min_width = size.max_width = rect.width;
  size.height = size.min_height = size.max_height = rect.height;
  XSetWMNormalHints(display, window, &size);
  if (managed) {
    const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False),
                           XInternAtom(display, "_NET_WM_STATE_ABOVE", False)};
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(states), 2);
  }
}

// Fullscreen on exactly the monitor at `index` of Xinerama's list.
void AskFullscreenMonitor(Display* display, int screen, Window window, long index) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_FULLSCREEN_MONITORS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = index;
  event.xclient.data.l[1] = index;
  event.xclient.data.l[2] = index;
  event.xclient.data.l[3] = index;
  event.xclient.data.l[4] = 1;  // a normal application
  XSendEvent(display, RootWindow(display, screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
}

// What ends the program; false for every other event.
bool Handle(Display* display, const XEvent& event, const std::vector<MonitorWindow>& windows, GC gc) {
  switch (event.type) {
    case Expose:
      for (const MonitorWindow& w : windows) {
        if (w.window == event.xexpose.window && w.image) {
          w.image->Put(w.window, gc, event.xexpose.x, event.xexpose.y, event.xexpose.width,
                       event.xexpose.height);
        }
      }
      return false;
    case KeyPress: {
      XKeyEvent key = event.xkey;
      return XLookupKeysym(&key, 0) == XK_Escape;
    }
    case ButtonPress:
      return event.xbutton.button == Button1;
    case ClientMessage:
      return event.xclient.message_type == XInternAtom(display, "WM_PROTOCOLS", False) &&
             event.xclient.format == 32 &&
             static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(display, "WM_DELETE_WINDOW", False);
    default:
      return false;
  }
}

// The display named by $DISPLAY, with the program's handlers of X errors
// in place; null, having said why, when there is none.
Display* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    std::fputs("pelcor: no X display: DISPLAY is not set\n", stderr);
    return nullptr;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "pelcor: cannot open X display \"%s\"\n", name);
    return nullptr;
  }
  XSetIOErrorHandler(OnConnectionLost);
  InstallErrorCounter();
  return display;
}

// One picture a monitor, before any window shows: a monitor whose picture
// cannot be made stays black.
std::vector<MonitorWindow> DrawMonitors(Display* display, const MonitorChoice& monitors, Visual* visual,
                                        int depth, SharedColormap* colors) {
  std::vector<MonitorWindow> windows;
  for (const MonitorRect& rect : monitors.monitors) {
    MonitorWindow w;
    w.rect = rect;
    w.image = std::make_unique<MonitorImage>(display, visual, depth, colors);
    if (!w.image->Build(rect.width, rect.height)) {
      std::fprintf(stderr, "pelcor: no picture for the %dx%d monitor at %d,%d; it stays black\n", rect.width,
                   rect.height, rect.x, rect.y);
      w.image.reset();
    }
    windows.push_back(std::move(w));
  }
  return windows;
}

void ShowWindows(Display* display, int screen, const WindowManager& wm, const SharedColormap& colors,
                 std::vector<MonitorWindow>* windows) {
  const Window root = RootWindow(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  XSetWindowAttributes attributes = {};
  unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  // Black is the first entry of our own colormap (the red ramp's start).
  attributes.background_pixel = colors.colormap != None ? 0 : BlackPixel(display, screen);
  attributes.border_pixel = attributes.background_pixel;
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  attributes.override_redirect = wm.running ? False : True;
  if (colors.colormap != None) {
    attributes.colormap = colors.colormap;
    mask |= CWColormap;
  }
  // A window manager that lists _NET_WM_FULLSCREEN_MONITORS is also told
  // each window's monitor, which it numbers as Xinerama lists them.
  const std::vector<MonitorRect> heads =
      wm.fullscreenMonitors ? XineramaScreens(display) : std::vector<MonitorRect>();
  for (MonitorWindow& w : *windows) {
    w.window =
        XCreateWindow(display, root, w.rect.x, w.rect.y, static_cast<unsigned>(w.rect.width),
                      static_cast<unsigned>(w.rect.height), 0, depth, InputOutput, visual, mask, &attributes);
    SetWindowProperties(display, w.window, w.rect, wm.running);
    XMapRaised(display, w.window);
    // A monitor that Xinerama does not list is left to the window's position.
    const long head = XineramaIndex(heads, w.rect);
    if (head >= 0) AskFullscreenMonitor(display, screen, w.window, head);
  }
  // With no window manager nobody else installs the 8-bit colormap, or
  // gives our windows the keyboard should another client hold it.
  if (!wm.running && !windows->empty()) {
    if (colors.colormap != None) XInstallColormap(display, colors.colormap);
    XSetInputFocus(display, windows->front().window, RevertToPointerRoot, CurrentTime);
  }
}

// Until Esc, a left click, a close request or a signal.
void RunEventLoop(Display* display, const std::vector<MonitorWindow>& windows, GC gc, int endingSignalFd) {
  bool done = false;
  while (!done) {
    while (!done && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      done = Handle(display, event, windows, gc);
    }
    if (done) break;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {endingSignalFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if ((fds[1].revents & POLLIN) != 0) done = true;
  }
}

}  // namespace

int RunOnX11(int endingSignalFd) {
  Display* display = OpenDisplay();
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Window owner =
      XCreateWindow(display, root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
  if (!TakeInstanceSelection(display, screen, owner)) {
    XDestroyWindow(display, owner);
    XCloseDisplay(display);
    return 0;
  }

  const MonitorChoice monitors = QueryMonitors(display, screen);
  const WindowManager wm = QueryWindowManager(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  SharedColormap colors;
  if (visual->c_class == PseudoColor && depth == 8) {
    colors.colormap = XCreateColormap(display, root, visual, AllocAll);
  }
  std::vector<MonitorWindow> windows = DrawMonitors(display, monitors, visual, depth, &colors);
  ShowWindows(display, screen, wm, colors, &windows);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XFlush(display);

  RunEventLoop(display, windows, gc, endingSignalFd);

  XFreeGC(display, gc);
  for (MonitorWindow& w : windows) {
    w.image.reset();
    XDestroyWindow(display, w.window);
  }
  if (colors.colormap != None) XFreeColormap(display, colors.colormap);
  XDestroyWindow(display, owner);
  XCloseDisplay(display);
  return 0;
}

}  // namespace x11
