// The floor for the native program's start-up time and memory: the least X
// program that shows a monitor-sized picture on every monitor. It finds the
// monitors as build/host/pelcor does (RandR's, else Xinerama's, else the
// whole screen) and fills one image a monitor, in the visual's format, with
// a plain grey. It opens one window a monitor as pelcor does on a display
// without a window manager (override-redirect, black background), maps them,
// and puts the exposed part of the image at each Expose: one XPutImage of
// the whole image there. No drawing library, no pattern and no shared
// memory: what any program pays to show that many pixels. Its windows are
// titled "Pelcor floor"; Esc or a left click ends it, and so does SIGTERM's
// default action.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kTitle[] = "Pelcor floor";

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

std::vector<Rect> RandRMonitors(Display* display, Window root) {
  std::vector<Rect> result;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major * 100 + minor < 105) {
    return result;
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    if (monitors[i].width > 0 && monitors[i].height > 0) {
      result.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
    }
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return result;
}

std::vector<Rect> XineramaMonitors(Display* display) {
  std::vector<Rect> result;
  int eventBase = 0;
  int errorBase = 0;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) return result;
  int count = 0;
  XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
  for (int i = 0; screens != nullptr && i < count; ++i) {
    if (screens[i].width > 0 && screens[i].height > 0) {
      result.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
    }
  }
  if (screens != nullptr) XFree(screens);
  return result;
}

struct FloorWindow {
  Window window = None;
  Rect rect = {};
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

  std::vector<Rect> monitors = RandRMonitors(display, root);
  if (monitors.empty()) monitors = XineramaMonitors(display);
  if (monitors.empty()) {
    monitors.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  }

  std::vector<FloorWindow> windows;
  for (const Rect& rect : monitors) {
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
