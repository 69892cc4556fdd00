// The tests' left click on a Wayland compositor that offers wlroots' virtual
// pointer (sway): the pointer is put at a point of the compositor's layout,
// in logical coordinates, and the left button pressed and released there.
//   wayland_click X Y LAYOUT_WIDTH LAYOUT_HEIGHT
//   wayland_click --hold
// --hold keeps a pointer on the seat until the process is ended: a seat
// gains its pointer with the first pointer device, and a client only then
// asks for its wl_pointer, so a click from a pointer that has just come
// could reach the client before it has one.
// Exit status: 0 sent, 1 the compositor cannot be reached or lacks the
// protocol, 2 bad arguments.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "virtual-pointer-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t /*version*/) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

bool ParseCoordinate(const char* text, uint32_t& value) {
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || parsed > 65535) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  const bool hold = argc == 2 && std::strcmp(argv[1], "--hold") == 0;
  if (!hold &&
      (argc != 5 || !ParseCoordinate(argv[1], x) || !ParseCoordinate(argv[2], y) ||
       !ParseCoordinate(argv[3], width) || !ParseCoordinate(argv[4], height) || x >= width || y >= height)) {
    std::fputs("usage: wayland_click X Y LAYOUT_WIDTH LAYOUT_HEIGHT (X < WIDTH, Y < HEIGHT) | --hold\n",
               stderr);
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fputs("wayland_click: cannot reach the Wayland display\n", stderr);
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.manager == nullptr) {
    std::fputs("wayland_click: the compositor offers no virtual pointer\n", stderr);
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
  if (hold) {
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
  }
  // The move is a frame of its own, so that the surface under the pointer
  // has had its enter before the button arrives.
  zwlr_virtual_pointer_v1_motion_absolute(pointer, 0, x, y, width, height);
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
  zwlr_virtual_pointer_v1_button(pointer, 1, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(pointer);
  zwlr_virtual_pointer_v1_button(pointer, 2, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
  // Everything above has reached the compositor, and been handled, before
  // the pointer goes.
  const bool sent = wl_display_roundtrip(display) >= 0;
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
  if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return sent ? 0 : 1;
}
