#include "x11/monitor_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>

#include "linux_common/side_by_side.h"
#include "x11/monitor_plan.h"

namespace x11 {

namespace {

// The records in the monitors' order, each at its monitor's rectangle, and
// what a change of the monitors asks of each.
struct FollowedRecords {
  std::vector<MonitorWindow> windows;
  std::vector<bool> changed;  // its window is to be moved or resized
  std::vector<bool> redraw;   // it needs a new picture
  std::size_t windowsBefore = 0;
};

void SetWindowProperties(const ProgramDisplay& d, Window window, const MonitorRect& rect) {
  XStoreName(d.display, window, "Pelcor");
  const char title[] = "Pelcor";
  XChangeProperty(d.display, window, d.atoms.netWmName, d.atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  char resName[] = "pelcor";
  // The class is the application's id, as the desktop entry names it.
  char resClass[] = "io.github.pelcor.Pelcor";
  XClassHint hint = {resName, resClass};
  XSetClassHint(d.display, window, &hint);
  Atom deleteWindow = d.atoms.wmDeleteWindow;
  XSetWMProtocols(d.display, window, &deleteWindow, 1);
  // A window manager is asked for the monitor's exact rectangle.
  XSizeHints size = {};
  size.flags = USPosition | USSize | PMinSize | PMaxSize;
  size.x = rect.x;
  size.y = rect.y;
  size.width = size.min_width = size.max_width = rect.width;
  size.height = size.min_height = size.max_height = rect.height;
  XSetWMNormalHints(d.display, window, &size);
  if (d.wm.running) {
    const Atom states[] = {d.atoms.netWmStateFullscreen, d.atoms.netWmStateAbove};
    XChangeProperty(d.display, window, d.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 2);
  }
}

// Fullscreen on exactly the monitor at `index` of Xinerama's list.
void AskFullscreenMonitor(const ProgramDisplay& d, Window window, long index) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = d.atoms.netWmFullscreenMonitors;
  event.xclient.format = 32;
  event.xclient.data.l[0] = index;
  event.xclient.data.l[1] = index;
  event.xclient.data.l[2] = index;
  event.xclient.data.l[3] = index;
  event.xclient.data.l[4] = 1;  // a normal application
  XSendEvent(d.display, d.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The records brought in line with `monitors` as the plan has it: a kept,
// moved or reshaped record goes to its monitor's place, and a new monitor
// gets an empty one. The windows of monitors that went are destroyed
// first, so that their memory is free for the pictures to come.
FollowedRecords ApplyPlan(Display* display, std::vector<MonitorWindow> windows,
                          const std::vector<MonitorRect>& monitors) {
  std::vector<MonitorRect> old(windows.size());
  std::transform(windows.begin(), windows.end(), old.begin(), [](const MonitorWindow& w) { return w.rect; });
  const MonitorPlan plan = PlanMonitors(old, monitors);

  FollowedRecords next;
  next.windows.resize(monitors.size());
  next.changed.assign(monitors.size(), false);
  next.redraw.assign(monitors.size(), false);
  next.windowsBefore = windows.size();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    MonitorWindow& w = windows[i];
    const WindowFate& fate = plan.windows[i];
    if (fate.step == WindowStep::kWithdraw) {
      w.image.reset();
      XDestroyWindow(display, w.window);
      continue;
    }
    next.changed[fate.monitor] = fate.step != WindowStep::kKeep;
    next.redraw[fate.monitor] = fate.step == WindowStep::kResize;
    next.windows[fate.monitor] = std::move(w);
  }
  for (std::size_t m : plan.created) next.redraw[m] = true;
  for (std::size_t m = 0; m < monitors.size(); ++m) next.windows[m].rect = monitors[m];
  return next;
}

void SayBlack(const MonitorWindow& w) {
  std::fprintf(stderr, "pelcor: no picture for the %dx%d monitor at %d,%d; it stays black\n", w.rect.width,
               w.rect.height, w.rect.x, w.rect.y);
}

// The pictures of the records marked for a redraw, each for its rectangle,
// in place of the ones they had, and `drawn(m)` called for each record as
// soon as its picture is drawn, with `waiting` watched meanwhile; a picture
// that cannot be made leaves its record without one, and its window stays
// black.
void DrawPictures(ProgramDisplay* d, FollowedRecords* records, const std::function<void(std::size_t)>& drawn,
                  const linux_common::WhileWaiting& waiting) {
  std::vector<MonitorWindow*> allocated;
  for (std::size_t m = 0; m < records->windows.size(); ++m) {
    if (!records->redraw[m]) continue;
    MonitorWindow& w = records->windows[m];
    if (!w.image) w.image = std::make_unique<MonitorImage>(d->display, d->visual, d->depth, &d->colormap);
    if (w.image->Allocate(w.rect.width, w.rect.height)) {
      allocated.push_back(&w);
    } else {
      w.image.reset();
    }
  }
  std::vector<MonitorWindow*> failed;
  {
    std::vector<const MonitorImage*> images(allocated.size());
    std::transform(allocated.begin(), allocated.end(), images.begin(),
                   [](const MonitorWindow* w) { return w->image.get(); });
    const PagePrefetch prefetch(std::move(images));
    // On a true-colour visual each picture is its own, and they are drawn
    // side by side where there are CPUs for it; on an indexed one they share
    // the colormap, whose entries come in the order the pictures are drawn,
    // so they are drawn in turn.
    const int threads = IsIndexedVisual(d->visual, d->depth) ? 1 : linux_common::UsableCpus();
    linux_common::DrawSideBySide(
        allocated.size(), threads, [&](std::size_t i) { return allocated[i]->image->Draw(); },
        [&](std::size_t i, bool done) {
          if (done) {
            drawn(static_cast<std::size_t>(allocated[i] - records->windows.data()));
          } else {
            failed.push_back(allocated[i]);
          }
        },
        waiting);
  }
  // Freed only now that the prefetch thread is done with every image.
  for (MonitorWindow* w : failed) w->image.reset();
  for (std::size_t m = 0; m < records->windows.size(); ++m) {
    if (records->redraw[m] && !records->windows[m].image) SayBlack(records->windows[m]);
  }
}

void CreateMonitorWindow(const ProgramDisplay& d, MonitorWindow* w) {
  XSetWindowAttributes attributes = {};
  unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  // Black is the first entry of our own colormap (the red ramp's start).
  attributes.background_pixel = d.colormap.id != None ? 0 : BlackPixel(d.display, d.screen);
  attributes.border_pixel = attributes.background_pixel;
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  attributes.override_redirect = d.wm.running ? False : True;
  if (d.colormap.id != None) {
    attributes.colormap = d.colormap.id;
    mask |= CWColormap;
  }
  w->window = XCreateWindow(d.display, d.root, w->rect.x, w->rect.y, static_cast<unsigned>(w->rect.width),
                            static_cast<unsigned>(w->rect.height), 0, d.depth, InputOutput, d.visual, mask,
                            &attributes);
  SetWindowProperties(d, w->window, w->rect);
  XMapRaised(d.display, w->window);
}

// Resizing forgets the window's contents and exposes all of it, and the
// Expose events draw the new picture.
void MoveResizeWindow(const ProgramDisplay& d, const MonitorWindow& w, bool redrawn) {
  XMoveResizeWindow(d.display, w.window, w.rect.x, w.rect.y, static_cast<unsigned>(w.rect.width),
                    static_cast<unsigned>(w.rect.height));
  SetWindowProperties(d, w.window, w.rect);
  // A window manager may have given the window its new size already, as it
  // follows the monitors too: then nothing is resized here, and the new
  // picture is drawn by an Expose of our own.
  if (redrawn && d.wm.running) XClearArea(d.display, w.window, 0, 0, 0, 0, True);
}

// A window manager that lists _NET_WM_FULLSCREEN_MONITORS is told each
// window's monitor, which it numbers as Xinerama lists them; a monitor that
// Xinerama does not list is left to the window's position. Asked again when
// the number changed, as a monitor added before it shifts it, and when the
// monitor did: a manager holds a fullscreen window to the monitor's old
// rectangle, whatever size the window asks for, until it is asked anew.
void AskFullscreenXineramaIndex(const ProgramDisplay& d, const std::vector<MonitorRect>& xinerama,
                                bool monitorChanged, MonitorWindow* w) {
  const long index = d.wm.fullscreenMonitors ? XineramaIndex(xinerama, w->rect) : -1;
  if (index >= 0 && (index != w->askedXineramaIndex || monitorChanged))
    AskFullscreenMonitor(d, w->window, index);
  w->askedXineramaIndex = index;
}

// With no window manager nobody else installs the 8-bit colormap, or gives
// our windows the keyboard should another client hold it.
void TakeKeyboard(const ProgramDisplay& d, Window window) {
  if (d.wm.running) return;
  if (d.colormap.id != None) XInstallColormap(d.display, d.colormap.id);
  XSetInputFocus(d.display, window, RevertToPointerRoot, CurrentTime);
}

// Shows the records' windows one at a time, each made, or moved and
// resized, to its monitor.
class WindowShowing {
 public:
  WindowShowing(const ProgramDisplay& d, FollowedRecords* records)
      : d_(d),
        records_(records),
        xinerama_(d.wm.fullscreenMonitors ? XineramaScreens(d.display) : std::vector<MonitorRect>()),
        shown_(records->windows.size(), false) {}

  // Record m's window, with the picture drawn for it, if it has one; the
  // first window made takes the keyboard, so that a key pressed the moment
  // the pattern shows is the program's.
  void Show(std::size_t m) {
    MonitorWindow& w = records_->windows[m];
    if (w.window == None) {
      CreateMonitorWindow(d_, &w);
      if (!tookKeyboard_) TakeKeyboard(d_, w.window);
      tookKeyboard_ = true;
    } else if (records_->changed[m]) {
      MoveResizeWindow(d_, w, records_->redraw[m]);
    }
    AskFullscreenXineramaIndex(d_, xinerama_, records_->changed[m], &w);
    shown_[m] = true;
  }

  // As soon as its picture is drawn: shown. Without a window manager the
  // window is mapped, or resized, when the server reads the request, and
  // the picture put after it shows at once; under one it may not be
  // viewable yet, the server puts nothing, and its Expose will.
  void ShowDrawn(std::size_t m) {
    Show(m);
    const MonitorWindow& w = records_->windows[m];
    if (!d_.wm.running) w.image->Put(w.window, d_.gc, 0, 0, w.rect.width, w.rect.height);
    XFlush(d_.display);
  }

  // While the other pictures are still being drawn, whenever the server
  // has sent something: the windows shown so far painted where it has
  // exposed them. Every other event waits in order for the event loop.
  void PaintExposed() {
    XEventsQueued(d_.display, QueuedAfterReading);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      XEvent event;
      while (shown_[i] && XCheckTypedWindowEvent(d_.display, records_->windows[i].window, Expose, &event))
        RepaintExposed(records_->windows, d_.gc, event.xexpose);
    }
    XFlush(d_.display);
  }

  // The windows not shown yet: kept or moved with the picture they had, or
  // black for want of one. The keyboard is taken again where the window
  // that had it may have gone.
  void ShowTheRest() {
    for (std::size_t m = 0; m < shown_.size(); ++m) {
      if (!shown_[m]) Show(m);
    }
    const std::vector<MonitorWindow>& windows = records_->windows;
    if (!tookKeyboard_ && !windows.empty() && windows.size() < records_->windowsBefore)
      TakeKeyboard(d_, windows.front().window);
  }

 private:
  const ProgramDisplay& d_;
  FollowedRecords* records_;
  const std::vector<MonitorRect> xinerama_;
  std::vector<bool> shown_;
  bool tookKeyboard_ = false;
};

}  // namespace

std::vector<MonitorWindow> FollowMonitors(ProgramDisplay* d, std::vector<MonitorWindow> windows) {
  const MonitorChoice choice = QueryMonitors(d->display, d->screen);
  FollowedRecords next = ApplyPlan(d->display, std::move(windows), choice.monitors);
  WindowShowing showing(*d, &next);
  DrawPictures(d, &next, [&](std::size_t m) { showing.ShowDrawn(m); },
               {ConnectionNumber(d->display), [&] { showing.PaintExposed(); }});
  showing.ShowTheRest();
  return std::move(next.windows);
}

void RepaintExposed(const std::vector<MonitorWindow>& windows, GC gc, const XExposeEvent& exposed) {
  for (const MonitorWindow& w : windows) {
    if (w.window == exposed.window && w.image) {
      w.image->Put(w.window, gc, exposed.x, exposed.y, exposed.width, exposed.height);
    }
  }
}

void DestroyWindows(Display* display, std::vector<MonitorWindow>* windows) {
  for (MonitorWindow& w : *windows) {
    w.image.reset();
    XDestroyWindow(display, w.window);
  }
  windows->clear();
}

}  // namespace x11
