// A stream of changes of the monitors that never goes quiet, for the
// end-to-end tests, that all leave one rectangle covered:
//   change_stream MILLISECONDS NAME WIDTHxHEIGHT+X+Y
// Sets a RandR monitor of no output, NAME, at the rectangle and prints
// "streaming". Then, every millisecond for MILLISECONDS, each request
// answered before the next, it sets a twin at the same rectangle or
// deletes whichever of the two is older (the server refuses to set again
// a monitor of no output that it lists): a change each time, and always
// one or two monitors at that rectangle, which a program takes for one.
// As the stream ends, before its last change, it prints the rectangle of
// every mapped top-level window, WIDTHxHEIGHT+X+Y, one a line: what the
// clients had made of the changes while they still came; then
// "longest-gap-ms N", the longest time between two of its changes, so that
// a stream that went quiet after all is not taken for one that did not.
// It leaves one or both of the monitors set.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void ListWindows(Display* display, Window root) {
  Window rootReturn = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
      std::printf("%dx%d+%d+%d\n", attributes.width, attributes.height, attributes.x, attributes.y);
    }
  }
  if (children != nullptr) XFree(children);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  if (argc != 4 || std::sscanf(argv[3], "%dx%d+%d+%d", &width, &height, &x, &y) != 4) {
    std::fputs("usage: change_stream MILLISECONDS NAME WIDTHxHEIGHT+X+Y\n", stderr);
    return 2;
  }
  const auto length = std::chrono::milliseconds(std::strtol(argv[1], nullptr, 10));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("change_stream: cannot open the display\n", stderr);
    return 1;
  }
  const std::string name = argv[2];
  const Atom names[2] = {XInternAtom(display, name.c_str(), False),
                         XInternAtom(display, (name + "-twin").c_str(), False)};
  XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
  monitor->name = names[0];
  monitor->x = x;
  monitor->y = y;
  monitor->width = width;
  monitor->height = height;
  // About 96 dpi; the program heeds only pixels.
  monitor->mwidth = width * 254 / 960;
  monitor->mheight = height * 254 / 960;
  const Window root = DefaultRootWindow(display);
  XRRSetMonitor(display, root, monitor);
  XSync(display, False);
  std::puts("streaming");
  std::fflush(stdout);
  // Odd steps set the one not listed, even ones delete the older.
  const auto change = [&](int step) {
    const Atom named = names[(step / 2) % 2 == 0 ? 1 : 0];
    if (step % 2 == 1) {
      monitor->name = named;
      XRRSetMonitor(display, root, monitor);
    } else {
      XRRDeleteMonitor(display, root, named);
    }
    XSync(display, False);
  };
  const auto end = std::chrono::steady_clock::now() + length;
  auto changed = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longestGap{};
  int step = 1;
  for (; changed < end; ++step) {
    const timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
    change(step);
    const auto now = std::chrono::steady_clock::now();
    if (now - changed > longestGap) longestGap = now - changed;
    changed = now;
  }
  ListWindows(display, root);
  std::printf(
      "longest-gap-ms %lld\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()));
  change(step);
  XRRFreeMonitors(monitor);
  XCloseDisplay(display);
  return 0;
}
