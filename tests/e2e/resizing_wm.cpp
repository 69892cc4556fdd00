// A window manager for the end-to-end tests that acts on a change of the
// screen before its clients can: as soon as RandR says the screen changed,
// it resizes every window it manages to the whole screen, as a manager
// that holds fullscreen windows to their monitors does. Otherwise it grants
// every window what it asks, places nothing and draws no frame. It says it
// runs as EWMH has it (_NET_SUPPORTING_WM_CHECK), lists its windows in
// _NET_CLIENT_LIST and ends with its X server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool otherManager = false;

int OnStartupError(Display* /*display*/, XErrorEvent* /*error*/) {
  otherManager = true;
  return 0;
}

// Errors about windows that went meanwhile are expected.
int OnError(Display* /*display*/, XErrorEvent* /*error*/) {
  return 0;
}

void ListClients(Display* display, Window root, const std::vector<Window>& clients) {
  XChangeProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(clients.data()),
                  static_cast<int>(clients.size()));
}

void SayRunning(Display* display, Window root) {
  const Window check = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
  const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  for (Window window : {root, check}) {
    XChangeProperty(display, window, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  }
  const Atom supported[] = {XInternAtom(display, "_NET_WM_STATE", False),
                            XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False),
                            XInternAtom(display, "_NET_CLIENT_LIST", False)};
  XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 3);
}

void Grant(Display* display, const XConfigureRequestEvent& request) {
  XWindowChanges changes = {};
  changes.x = request.x;
  changes.y = request.y;
  changes.width = request.width;
  changes.height = request.height;
  changes.border_width = request.border_width;
  changes.sibling = request.above;
  changes.stack_mode = request.detail;
  XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("resizing_wm: cannot open the display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XSetErrorHandler(OnStartupError);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);
  if (otherManager) {
    std::fputs("resizing_wm: another window manager runs\n", stderr);
    return 1;
  }
  XSetErrorHandler(OnError);
  int randrEventBase = 0;
  int randrErrorBase = 0;
  if (!XRRQueryExtension(display, &randrEventBase, &randrErrorBase)) {
    std::fputs("resizing_wm: no RandR\n", stderr);
    return 1;
  }
  XRRSelectInput(display, root, RRScreenChangeNotifyMask);
  SayRunning(display, root);
  std::vector<Window> clients;
  ListClients(display, root, clients);
  XSync(display, False);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapRequest) {
      XMapWindow(display, event.xmaprequest.window);
      clients.push_back(event.xmaprequest.window);
      ListClients(display, root, clients);
    } else if (event.type == ConfigureRequest) {
      Grant(display, event.xconfigurerequest);
    } else if (event.type == DestroyNotify) {
      clients.erase(std::remove(clients.begin(), clients.end(), event.xdestroywindow.window), clients.end());
      ListClients(display, root, clients);
    } else if (event.type == randrEventBase + RRScreenChangeNotify) {
      XRRUpdateConfiguration(&event);
      const auto& change = reinterpret_cast<const XRRScreenChangeNotifyEvent&>(event);
      for (Window client : clients) {
        XMoveResizeWindow(display, client, 0, 0, static_cast<unsigned>(change.width),
                          static_cast<unsigned>(change.height));
      }
    }
    XFlush(display);
  }
}
