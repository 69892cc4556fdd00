// The native X11 program: every monitor covered by the pattern until Esc, a
// left click, a close request or SIGINT/SIGTERM.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "x11/monitor_image.h"
#include "x11/x_display.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up.
  if (write(signalPipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

bool InstallSignals() {
  if (pipe(signalPipe) != 0) return false;
  for (int fd : signalPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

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
  x11::MonitorRect rect;
  std::unique_ptr<x11::MonitorImage> image;
};

void SetWindowProperties(Display* display, Window window, const x11::MonitorRect& rect, bool managed) {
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

// The display named by $DISPLAY, with the program's handlers of signals
// and X errors in place; null, having said why, when there is none.
Display* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    std::fputs("pelcor: no X display: DISPLAY is not set\n", stderr);
    return nullptr;
  }
  if (!InstallSignals()) {
    std::perror("pelcor: signals");
    return nullptr;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "pelcor: cannot open X display \"%s\"\n", name);
    return nullptr;
  }
  XSetIOErrorHandler(OnConnectionLost);
  x11::InstallErrorCounter();
  return display;
}

// One picture a monitor, before any window shows: a monitor whose picture
// cannot be made stays black.
std::vector<MonitorWindow> DrawMonitors(Display* display, const x11::MonitorChoice& monitors, Visual* visual,
                                        int depth, x11::SharedColormap* colors) {
  std::vector<MonitorWindow> windows;
  for (const x11::MonitorRect& rect : monitors.monitors) {
    MonitorWindow w;
    w.rect = rect;
    w.image = std::make_unique<x11::MonitorImage>(display, visual, depth, colors);
    if (!w.image->Build(rect.width, rect.height)) {
      std::fprintf(stderr, "pelcor: no picture for the %dx%d monitor at %d,%d; it stays black\n", rect.width,
                   rect.height, rect.x, rect.y);
      w.image.reset();
    }
    windows.push_back(std::move(w));
  }
  return windows;
}

void ShowWindows(Display* display, int screen, const x11::WindowManager& wm,
                 const x11::SharedColormap& colors, std::vector<MonitorWindow>* windows) {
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
  const std::vector<x11::MonitorRect> heads =
      wm.fullscreenMonitors ? x11::XineramaScreens(display) : std::vector<x11::MonitorRect>();
  for (MonitorWindow& w : *windows) {
    w.window =
        XCreateWindow(display, root, w.rect.x, w.rect.y, static_cast<unsigned>(w.rect.width),
                      static_cast<unsigned>(w.rect.height), 0, depth, InputOutput, visual, mask, &attributes);
    SetWindowProperties(display, w.window, w.rect, wm.running);
    XMapRaised(display, w.window);
    // A monitor that Xinerama does not list is left to the window's position.
    const long head = x11::XineramaIndex(heads, w.rect);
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
void RunEventLoop(Display* display, const std::vector<MonitorWindow>& windows, GC gc) {
  bool done = false;
  while (!done) {
    while (!done && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      done = Handle(display, event, windows, gc);
    }
    if (done) break;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if ((fds[1].revents & POLLIN) != 0) done = true;
  }
}

}  // namespace

int main() {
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

  const x11::MonitorChoice monitors = x11::QueryMonitors(display, screen);
  const x11::WindowManager wm = x11::QueryWindowManager(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  x11::SharedColormap colors;
  if (visual->c_class == PseudoColor && depth == 8) {
    colors.colormap = XCreateColormap(display, root, visual, AllocAll);
  }
  std::vector<MonitorWindow> windows = DrawMonitors(display, monitors, visual, depth, &colors);
  ShowWindows(display, screen, wm, colors, &windows);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XFlush(display);

  RunEventLoop(display, windows, gc);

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
