// The floor for the native program's start-up time and memory: the least X
// program that shows a monitor-sized picture on every monitor. It finds the
// monitors with build/host/pelcor's own query (RandR's, else Xinerama's,
// else the whole screen) and fills one image a monitor, in the visual's format, with
// a plain grey. It opens one window a monitor as pelcor does on a display
// without a window manager (override-redirect, black background), maps them,
// and puts the exposed part of the image at each Expose: one XPutImage of
// the whole image there. No drawing library, no pattern and no shared
// memory: what any program pays to show that many pixels. Its windows are
// titled "Pelcor floor"; Esc or a left click ends it, and so does SIGTERM's
// default action.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "x11/x_display.h"

namespace {

const char kTitle[] = "Pelcor floor";

struct FloorWindow {
  Window window = None;
  x11::MonitorRect rect = {};
  XImage* image = nullptr;
};

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("native_floor: cannot open the X display\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);

  std::vector<FloorWindow> windows;
  for (const x11::MonitorRect& rect : x11::QueryMonitors(display, screen).monitors) {
    FloorWindow w;
    w.rect = rect;
    w.image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), 32, 0);
    if (w.image == nullptr) {
      std::fputs("native_floor: no image\n", stderr);
      return 1;
    }
    const std::size_t bytes = static_cast<std::size_t>(w.image->bytes_per_line) * rect.height;
    w.image->data = static_cast<char*>(std::malloc(bytes));
    if (w.image->data == nullptr) {
      std::fputs("native_floor: no memory for the image\n", stderr);
      return 1;
    }
    // Not zero, which a compiler may turn into calloc's untouched pages:
    // every page of the picture is written, as a real picture's would be.
    std::memset(w.image->data, 0x40, bytes);
    windows.push_back(w);
  }

  XSetWindowAttributes attributes = {};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.border_pixel = attributes.background_pixel;
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  attributes.override_redirect = True;
  const unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  for (FloorWindow& w : windows) {
    w.window =
        XCreateWindow(display, root, w.rect.x, w.rect.y, static_cast<unsigned>(w.rect.width),
                      static_cast<unsigned>(w.rect.height), 0, depth, InputOutput, visual, mask, &attributes);
    XStoreName(display, w.window, kTitle);
    XMapRaised(display, w.window);
  }
  if (!windows.empty()) XSetInputFocus(display, windows.front().window, RevertToPointerRoot, CurrentTime);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XFlush(display);

  for (bool done = false; !done;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case Expose:
        for (FloorWindow& w : windows) {
          if (w.window == event.xexpose.window) {
            const XExposeEvent& area = event.xexpose;
            XPutImage(display, w.window, gc, w.image, area.x, area.y, area.x, area.y,
                      static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
          }
        }
        break;
      case KeyPress:
        done = XLookupKeysym(&event.xkey, 0) == XK_Escape;
        break;
      case ButtonPress:
        done = event.xbutton.button == Button1;
        break;
      default:
        break;
    }
  }

  XFreeGC(display, gc);
  for (FloorWindow& w : windows) {
    XDestroyWindow(display, w.window);
    XDestroyImage(w.image);  // frees the pixels too
  }
  XCloseDisplay(display);
  return 0;
}
