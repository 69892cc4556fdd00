#include "x11/x11_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "x11/monitor_image.h"
#include "x11/monitor_plan.h"
#include "x11/x_display.h"
#include "x11/x_errors.h"

namespace x11 {

namespace {

// The server went away: nothing can be cleaned up through it, and Xlib
// must not be returned to.
int OnConnectionLost(Display* /*display*/) {
  std::fputs("pelcor: lost the connection to the X display\n", stderr);
  _exit(1);
}

std::string InstanceSelectionName(int screen) {
  return "PELCOR_S" + std::to_string(screen);
}

// Every atom the program names, asked for in one round trip at the start.
// Xlib keeps what it learns, so that no later XInternAtom waits for the
// server, least of all between the pictures being drawn and the windows
// being shown, where each wait would delay the windows.
void InternAtoms(Display* display, int screen) {
  std::vector<std::string> names = {InstanceSelectionName(screen),
                                    "UTF8_STRING",
                                    "_NET_WM_NAME",
                                    "WM_PROTOCOLS",
                                    "WM_DELETE_WINDOW",
                                    "_NET_WM_STATE",
                                    "_NET_WM_STATE_FULLSCREEN",
                                    "_NET_WM_STATE_ABOVE",
                                    "_NET_WM_FULLSCREEN_MONITORS",
                                    "_NET_SUPPORTING_WM_CHECK",
                                    "_NET_SUPPORTED"};
  std::vector<char*> pointers(names.size());
  std::transform(names.begin(), names.end(), pointers.begin(), [](std::string& name) { return name.data(); });
  std::vector<Atom> atoms(names.size());
  XInternAtoms(display, pointers.data(), static_cast<int>(pointers.size()), False, atoms.data());
}

// One copy a display: the selection is taken and checked under a server
// grab, so two copies starting together cannot both see it free.
bool TakeInstanceSelection(Display* display, int screen, Window owner) {
  const Atom selection = XInternAtom(display, InstanceSelectionName(screen).c_str(), False);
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

// One record a monitor: its rectangle, its window and its picture.
struct MonitorWindow {
  MonitorRect rect;
  Window window = None;
  std::unique_ptr<MonitorImage> image;
  // The monitor's place in Xinerama's list last asked of the window
  // manager, or -1.
  long head = -1;
};

// What every window of the program shares.
struct Screen {
  Display* display = nullptr;
  int screen = 0;
  Window root = None;
  Visual* visual = nullptr;
  int depth = 0;
  WindowManager wm;
  SharedColormap colors;
  GC gc = nullptr;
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
  ReportStrayErrors(display);
  return display;
}

// The pictures of the records marked in `redraw`, each for its rectangle,
// in place of the ones they had; a picture that cannot be made leaves its
// record without one, and its window stays black.
//
// Most of a picture's cost is the kernel's first touch of each page, and
// the pictures are drawn one after another, as the drawing core asks. So a
// second thread asks for the pages ahead of the drawing: the lower half of
// the first picture, which is drawn from the top, then all of the others.
void DrawPictures(Screen* s, std::vector<MonitorWindow>* windows, const std::vector<bool>& redraw) {
  std::vector<MonitorWindow*> drawn;
  for (std::size_t m = 0; m < windows->size(); ++m) {
    if (!redraw[m]) continue;
    MonitorWindow& w = (*windows)[m];
    if (!w.image) w.image = std::make_unique<MonitorImage>(s->display, s->visual, s->depth, &s->colors);
    if (w.image->Allocate(w.rect.width, w.rect.height)) {
      drawn.push_back(&w);
    } else {
      w.image.reset();
    }
  }
  std::thread prefault;
  if (!drawn.empty()) {
    try {
      prefault = std::thread([&drawn] {
        for (std::size_t i = 0; i < drawn.size(); ++i) {
          const MonitorImage& image = *drawn[i]->image;
          image.Prefault(i == 0 ? image.Height() / 2 : 0);
        }
      });
    } catch (const std::system_error&) {
      // No second thread: the pages come as the pictures are drawn.
    }
  }
  // Drawn in order, once each: copy_if asks its question of every record
  // once, first to last.
  std::vector<MonitorWindow*> failed;
  std::copy_if(drawn.begin(), drawn.end(), std::back_inserter(failed),
               [](const MonitorWindow* w) { return !w->image->Draw(); });
  // Freed only once the other thread is done with every image.
  if (prefault.joinable()) prefault.join();
  for (MonitorWindow* w : failed) w->image.reset();
}

void SayBlack(const MonitorWindow& w) {
  std::fprintf(stderr, "pelcor: no picture for the %dx%d monitor at %d,%d; it stays black\n", w.rect.width,
               w.rect.height, w.rect.x, w.rect.y);
}

void CreateMonitorWindow(const Screen& s, MonitorWindow* w) {
  XSetWindowAttributes attributes = {};
  unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  // Black is the first entry of our own colormap (the red ramp's start).
  attributes.background_pixel = s.colors.colormap != None ? 0 : BlackPixel(s.display, s.screen);
  attributes.border_pixel = attributes.background_pixel;
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  attributes.override_redirect = s.wm.running ? False : True;
  if (s.colors.colormap != None) {
    attributes.colormap = s.colors.colormap;
    mask |= CWColormap;
  }
  w->window = XCreateWindow(s.display, s.root, w->rect.x, w->rect.y, static_cast<unsigned>(w->rect.width),
                            static_cast<unsigned>(w->rect.height), 0, s.depth, InputOutput, s.visual, mask,
                            &attributes);
  SetWindowProperties(s.display, w->window, w->rect, s.wm.running);
  XMapRaised(s.display, w->window);
}

// A window manager that lists _NET_WM_FULLSCREEN_MONITORS is told each
// window's monitor, which it numbers as Xinerama lists them; a monitor that
// Xinerama does not list is left to the window's position. Asked again when
// the number changed, as a monitor added before it shifts it, and when the
// monitor did: a manager holds a fullscreen window to the monitor's old
// rectangle, whatever size the window asks for, until it is asked anew.
void AskFullscreenHead(const Screen& s, const std::vector<MonitorRect>& heads, bool monitorChanged,
                       MonitorWindow* w) {
  const long head = s.wm.fullscreenMonitors ? XineramaIndex(heads, w->rect) : -1;
  if (head >= 0 && (head != w->head || monitorChanged))
    AskFullscreenMonitor(s.display, s.screen, w->window, head);
  w->head = head;
}

// Reads the monitors as at start-up and brings the records in line with
// them in one pass: every picture that is needed is drawn before any window
// is shown, moved or resized, so that no window shows a half-made picture.
// At start-up there are no records and every monitor is new.
std::vector<MonitorWindow> FollowMonitors(Screen* s, std::vector<MonitorWindow> windows) {
  const MonitorChoice choice = QueryMonitors(s->display, s->screen);
  std::vector<MonitorRect> old(windows.size());
  std::transform(windows.begin(), windows.end(), old.begin(), [](const MonitorWindow& w) { return w.rect; });
  const MonitorPlan plan = PlanMonitors(old, choice.monitors);

  std::vector<MonitorWindow> next(choice.monitors.size());
  std::vector<bool> redrawn(choice.monitors.size(), false);
  std::vector<bool> changed(choice.monitors.size(), false);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    MonitorWindow& w = windows[i];
    const WindowFate& fate = plan.windows[i];
    if (fate.step == WindowStep::Destroy) {
      // Gone first, so that its memory is free for the pictures below.
      w.image.reset();
      XDestroyWindow(s->display, w.window);
      continue;
    }
    changed[fate.monitor] = fate.step != WindowStep::Keep;
    redrawn[fate.monitor] = fate.step == WindowStep::Reshape;
    next[fate.monitor] = std::move(w);
  }
  for (std::size_t m : plan.created) redrawn[m] = true;

  for (std::size_t m = 0; m < next.size(); ++m) next[m].rect = choice.monitors[m];
  DrawPictures(s, &next, redrawn);

  const std::vector<MonitorRect> heads =
      s->wm.fullscreenMonitors ? XineramaScreens(s->display) : std::vector<MonitorRect>();
  bool created = false;
  for (std::size_t m = 0; m < next.size(); ++m) {
    MonitorWindow& w = next[m];
    if (redrawn[m] && !w.image) SayBlack(w);
    if (w.window == None) {
      CreateMonitorWindow(*s, &w);
      created = true;
    } else if (changed[m]) {
      // Resizing forgets the window's contents and exposes all of it, and
      // the Expose events draw the new picture.
      XMoveResizeWindow(s->display, w.window, w.rect.x, w.rect.y, static_cast<unsigned>(w.rect.width),
                        static_cast<unsigned>(w.rect.height));
      SetWindowProperties(s->display, w.window, w.rect, s->wm.running);
      // A window manager may have given the window its new size already,
      // as it follows the monitors too: then nothing is resized here, and
      // the new picture is drawn by an Expose of our own.
      if (redrawn[m] && s->wm.running) XClearArea(s->display, w.window, 0, 0, 0, 0, True);
    }
    AskFullscreenHead(*s, heads, changed[m], &w);
  }
  // With no window manager nobody else installs the 8-bit colormap, or
  // gives our windows the keyboard should another client hold it, or ours
  // that had it have gone.
  if (!s->wm.running && !next.empty() && (created || next.size() < windows.size())) {
    if (s->colors.colormap != None) XInstallColormap(s->display, s->colors.colormap);
    XSetInputFocus(s->display, next.front().window, RevertToPointerRoot, CurrentTime);
  }
  return next;
}

// A burst of change events is followed once the server has been quiet for
// kQuietMs. On Xvfb the events of one xrandr request come within a
// millisecond of each other (four to six of them), far inside that. A mode
// change that shrinks the screen comes as two such bursts some 50 ms apart,
// while xrandr works between its requests: those are followed as two
// changes, each bringing the windows in line with what the server lists
// at that moment, and a record whose monitor did not change in between is
// left untouched by the second. Waiting out that gap would make every
// follow-up slower than a start-up of the program (some 65 ms on this
// layout). A stream of changes that never goes quiet is followed every
// kLongestWaitMs all the same.
constexpr int kQuietMs = 20;
constexpr int kLongestWaitMs = 250;

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Until Esc, a left click, a close request, a signal or a refused put of
// the pattern, following every change of the monitors on the way.
void RunEventLoop(Screen* s, std::vector<MonitorWindow>* windows, int randrEventBase, int endingSignalFd) {
  bool done = false;
  bool changing = false;
  Clock::time_point firstChange;
  Clock::time_point lastChange;
  while (!done) {
    while (!done && XPending(s->display) > 0) {
      XEvent event;
      XNextEvent(s->display, &event);
      if (IsDisplayChange(s->display, s->screen, randrEventBase, &event)) {
        lastChange = Clock::now();
        if (!changing) firstChange = lastChange;
        changing = true;
      } else {
        done = Handle(s->display, event, *windows, s->gc);
      }
    }
    if (done || PatternLost()) break;
    int timeout = -1;
    if (changing) {
      timeout = std::min(MillisecondsUntil(lastChange + std::chrono::milliseconds(kQuietMs)),
                         MillisecondsUntil(firstChange + std::chrono::milliseconds(kLongestWaitMs)));
      if (timeout == 0) {
        changing = false;
        *windows = FollowMonitors(s, std::move(*windows));
        XFlush(s->display);
        continue;
      }
    }
    pollfd fds[2] = {{ConnectionNumber(s->display), POLLIN, 0}, {endingSignalFd, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    if ((fds[1].revents & POLLIN) != 0) done = true;
  }
}

}  // namespace

int RunOnX11(int endingSignalFd) {
  Display* display = OpenDisplay();
  if (display == nullptr) return 1;
  Screen s;
  s.display = display;
  s.screen = DefaultScreen(display);
  s.root = RootWindow(display, s.screen);
  InternAtoms(display, s.screen);
  const Window owner =
      XCreateWindow(display, s.root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
  if (!TakeInstanceSelection(display, s.screen, owner)) {
    XDestroyWindow(display, owner);
    XCloseDisplay(display);
    return 0;
  }

  // Watched before the monitors are read, so that no change made between
  // the two goes unseen.
  const int randrEventBase = WatchDisplayChanges(display, s.screen);
  s.wm = QueryWindowManager(display, s.screen);
  s.visual = DefaultVisual(display, s.screen);
  s.depth = DefaultDepth(display, s.screen);
  if (IsIndexedVisual(s.visual, s.depth)) {
    s.colors.colormap = XCreateColormap(display, s.root, s.visual, AllocAll);
  }
  s.gc = XCreateGC(display, s.root, 0, nullptr);
  std::vector<MonitorWindow> windows = FollowMonitors(&s, {});
  XFlush(display);

  RunEventLoop(&s, &windows, randrEventBase, endingSignalFd);

  XFreeGC(display, s.gc);
  for (MonitorWindow& w : windows) {
    w.image.reset();
    XDestroyWindow(display, w.window);
  }
  if (s.colors.colormap != None) XFreeColormap(display, s.colors.colormap);
  XDestroyWindow(display, owner);
  XCloseDisplay(display);
  return PatternLost() ? 1 : 0;
}

}  // namespace x11
