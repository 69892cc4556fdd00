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
// "pause-ms START LENGTH" for each time of 5 ms or more between two of its
// changes before the first top-level window was mapped, START after its
// first change; then "first-map-ms N", how long after its first change
// that window was mapped (the server's MapNotify, read as the stream goes,
// in the answers to its changes), or "first-map-ms none". A client's
// following is then judged against what it was sent, not against the wall
// clock of a busy machine. It leaves one or both of the monitors set.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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
  // The mapped top-level windows are seen in the answers to the stream's
  // own requests.
  XSelectInput(display, root, SubstructureNotifyMask);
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
  // Whether a top-level window has been mapped since the stream began.
  const auto mapped = [display] {
    XEvent event;
    bool any = false;
    while (XCheckTypedEvent(display, MapNotify, &event)) any = true;
    // The other notifications are of no use.
    while (XPending(display) > 0) XNextEvent(display, &event);
    return any;
  };
  mapped();
  using Clock = std::chrono::steady_clock;
  const auto milliseconds = [](Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  const auto first = Clock::now();
  const auto end = first + length;
  auto changed = first;
  std::vector<std::pair<long long, long long>> pauses;  // before the first map
  long long firstMap = -1;
  int step = 1;
  for (; changed < end; ++step) {
    const timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
    change(step);
    const auto now = Clock::now();
    if (firstMap < 0 && now - changed >= std::chrono::milliseconds(5))
      pauses.emplace_back(milliseconds(changed - first), milliseconds(now - changed));
    changed = now;
    if (firstMap < 0 && mapped()) firstMap = milliseconds(now - first);
  }
  ListWindows(display, root);
  for (const auto& [start, pause] : pauses) std::printf("pause-ms %lld %lld\n", start, pause);
  if (firstMap >= 0) {
    std::printf("first-map-ms %lld\n", firstMap);
  } else {
    std::puts("first-map-ms none");
  }
  std::fflush(stdout);
  change(step);
  XRRFreeMonitors(monitor);
  XCloseDisplay(display);
  return 0;
}
