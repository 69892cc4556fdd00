// The compositor's interfaces that every window uses, bound once.
#ifndef PELCOR_WAYLAND_GLOBALS_H
#define PELCOR_WAYLAND_GLOBALS_H

#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

// Released when the program's record of them goes, after every window
// and output that uses them.
struct Globals {
  Globals() = default;
  ~Globals() {
    if (fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalScales);
    if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
    if (xdgOutputs != nullptr) zxdg_output_manager_v1_destroy(xdgOutputs);
    if (wmBase != nullptr) xdg_wm_base_destroy(wmBase);
    if (shm != nullptr) wl_shm_destroy(shm);
    if (compositor != nullptr) wl_compositor_destroy(compositor);
  }
  Globals(const Globals&) = delete;
  Globals& operator=(const Globals&) = delete;

  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  // Optional: without them outputs are sized by their integer scale, and
  // fractionally scaled ones cannot be shown exactly.
  zxdg_output_manager_v1* xdgOutputs = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalScales = nullptr;
};

}  // namespace wayland

#endif
