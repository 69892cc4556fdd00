#include "x11/x11_program.h"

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
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linux_common/change_burst.h"
#include "linux_common/failed_poll.h"
#include "linux_common/notice_board.h"
#include "x11/atoms.h"
#include "x11/monitor_image.h"
#include "x11/monitor_windows.h"
#include "x11/x_alterations.h"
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

// One copy a display, whichever of its screens each is started on: the
// selection is taken and checked under a server grab, so two copies
// starting together cannot both see it free.
bool TakeOneCopySelection(const ProgramDisplay& d, Window owner) {
  const Atom selection = d.atoms.oneCopySelection;
  XGrabServer(d.display);
  bool ours = false;
  if (XGetSelectionOwner(d.display, selection) == None) {
    XSetSelectionOwner(d.display, selection, owner, CurrentTime);
    ours = XGetSelectionOwner(d.display, selection) == owner;
  }
  XUngrabServer(d.display);
  XFlush(d.display);
  return ours;
}

// Whether the user asks the program to end: Esc, a left click, or the
// window manager's close.
bool EndsProgram(const XEvent& event, const Atoms& atoms) {
  switch (event.type) {
    case KeyPress: {
      XKeyEvent key = event.xkey;
      return XLookupKeysym(&key, 0) == XK_Escape;
    }
    case ButtonPress:
      return event.xbutton.button == Button1;
    case ClientMessage:
      return event.xclient.message_type == atoms.wmProtocols && event.xclient.format == 32 &&
             static_cast<Atom>(event.xclient.data.l[0]) == atoms.wmDeleteWindow;
    default:
      return false;
  }
}

// The display named by $DISPLAY, with the program's handlers of X errors
// in place; null when there is none, having said why when one was named.
Display* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "pelcor: cannot open X display \"%s\"; trying the console\n", name);
    return nullptr;
  }
  XSetIOErrorHandler(OnConnectionLost);
  ReportStrayErrors(display);
  return display;
}

using Clock = linux_common::BurstClock;

long MillisecondsSince(Clock::time_point when) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - when).count());
}

// A burst of the server's change events is followed once the server has
// been quiet for 20 ms. On Xvfb the events of one xrandr request come
// within a millisecond of each other (four to six of them), far inside
// that. A mode change that shrinks the screen comes as two such bursts some
// 50 ms apart, while xrandr works between its requests: those are followed
// as two changes, each bringing the windows in line with what the server
// lists at that moment, and a record whose monitor did not change in
// between is left untouched by the second. Waiting out that gap would make
// every follow-up slower than a start-up of the program (some 65 ms on this
// layout). A stream of changes that never goes quiet is followed every
// quarter of a second all the same.
constexpr linux_common::BurstTiming kDisplayChangeBurst = {std::chrono::milliseconds(20),
                                                           std::chrono::milliseconds(250)};

// Every event the server has sent so far: a change of the monitors is
// noted, a lost part of a window drawn again. True at an event that ends
// the program, leaving the rest unread.
bool ReadEvents(const ProgramDisplay& d, const std::vector<MonitorWindow>& windows, int randrEventBase,
                linux_common::ChangeBurst* changes) {
  while (XPending(d.display) > 0) {
    XEvent event;
    XNextEvent(d.display, &event);
    if (IsDisplayChange(d.display, d.screen, randrEventBase, &event)) {
      changes->Note(Clock::now());
    } else if (event.type == Expose) {
      RepaintExposed(windows, d.gc, event.xexpose);
    } else if (EndsProgram(event, d.atoms)) {
      return true;
    }
  }
  return false;
}

// How often what the server does to the picture is read again. No event
// tells of a gamma ramp loaded, so a night light that comes on while the
// program runs is only seen by asking.
constexpr long kAlterationsPeriodMs = 1000;

// Says on standard error what has changed in what the server does to the
// picture since it was last read.
void ReportAlterations(const ProgramDisplay& d, linux_common::NoticeBoard* board) {
  std::vector<linux_common::Notice> notices;
  if (ReadAlterations(d.display, d.screen, d.visual, d.depth, &notices)) board->Say(notices);
}

// Until Esc, a left click, a close request, a signal or a refused put of
// the pattern, following every change of the monitors on the way. The
// program's status: 1 when the pattern could not be put or the wait for
// events failed.
int RunEventLoop(ProgramDisplay* d, std::vector<MonitorWindow>* windows, int randrEventBase,
                 int endingSignalFd, linux_common::NoticeBoard* board) {
  linux_common::ChangeBurst changes(kDisplayChangeBurst);
  Clock::time_point read = Clock::now();
  while (!ReadEvents(*d, *windows, randrEventBase, &changes) && !PatternLost()) {
    const long sinceRead = MillisecondsSince(read);
    if (sinceRead >= kAlterationsPeriodMs) {
      ReportAlterations(*d, board);
      read = Clock::now();
      continue;
    }
    const int untilRead = static_cast<int>(kAlterationsPeriodMs - sinceRead);
    const int untilFollowed = changes.MillisecondsToWait(Clock::now());
    if (untilFollowed == 0) {
      changes.Followed();
      *windows = FollowMonitors(d, std::move(*windows));
      XFlush(d->display);
      ReportAlterations(*d, board);
      continue;
    }
    const int timeout = untilFollowed < 0 ? untilRead : std::min(untilFollowed, untilRead);
    pollfd fds[2] = {{ConnectionNumber(d->display), POLLIN, 0}, {endingSignalFd, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return linux_common::EndOnFailedPoll(errno);
    if ((fds[1].revents & POLLIN) != 0) break;
  }
  return PatternLost() ? 1 : 0;
}

// What every window shares: the default visual, and on an 8-bit display a
// colormap of our own, which the program fills with the pictures' colours.
void PrepareWindows(ProgramDisplay* d) {
  d->wm = QueryWindowManager(d->display, d->screen, d->atoms);
  d->visual = DefaultVisual(d->display, d->screen);
  d->depth = DefaultDepth(d->display, d->screen);
  if (IsIndexedVisual(d->visual, d->depth)) {
    d->colormap.id = XCreateColormap(d->display, d->root, d->visual, AllocAll);
  }
  d->gc = XCreateGC(d->display, d->root, 0, nullptr);
}

}  // namespace

std::optional<int> RunOnX11(int endingSignalFd) {
  ProgramDisplay d;
  d.display = OpenDisplay();
  if (d.display == nullptr) return std::nullopt;
  d.screen = DefaultScreen(d.display);
  d.root = RootWindow(d.display, d.screen);
  d.atoms = InternAtoms(d.display);
  const Window owner = XCreateWindow(d.display, d.root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                     CopyFromParent, 0, nullptr);
  if (!TakeOneCopySelection(d, owner)) {
    XDestroyWindow(d.display, owner);
    XCloseDisplay(d.display);
    return 0;
  }

  // Watched before the monitors are read, so that no change made between
  // the two goes unseen.
  const int randrEventBase = WatchDisplayChanges(d.display, d.screen);
  PrepareWindows(&d);
  std::vector<MonitorWindow> windows = FollowMonitors(&d, {});
  XFlush(d.display);
  linux_common::NoticeBoard board;
  ReportAlterations(d, &board);

  const int status = RunEventLoop(&d, &windows, randrEventBase, endingSignalFd, &board);

  XFreeGC(d.display, d.gc);
  DestroyWindows(d.display, &windows);
  if (d.colormap.id != None) XFreeColormap(d.display, d.colormap.id);
  XDestroyWindow(d.display, owner);
  XCloseDisplay(d.display);
  return status;
}

}  // namespace x11
