// Prints every client message sent to the root window, one line each, as
// clients ask a window manager for things (_NET_WM_FULLSCREEN_MONITORS,
// _NET_WM_STATE): which no command-line tool on the test machine shows.
// Usage: root_messages. It prints "ready" once it listens, then
//   WINDOW MESSAGE_TYPE FORMAT L0 L1 L2 L3 L4
// a message (WINDOW in decimal, the type by name), until it is stopped.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("root_messages: cannot open the display\n", stderr);
    return 1;
  }
  // Messages for a window manager are sent with the substructure masks, so
  // they reach every client that selects either of them on the root.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != ClientMessage) continue;
    char* type = XGetAtomName(display, event.xclient.message_type);
    std::printf("%lu %s %d %ld %ld %ld %ld %ld\n", event.xclient.window, type != nullptr ? type : "?",
                event.xclient.format, event.xclient.data.l[0], event.xclient.data.l[1],
                event.xclient.data.l[2], event.xclient.data.l[3], event.xclient.data.l[4]);
    std::fflush(stdout);
    if (type != nullptr) XFree(type);
  }
}
