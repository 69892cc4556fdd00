// The Wayland front end's module entry.
#include <optional>

#include "linux_common/front_end_module.h"
#include "wayland/wayland_program.h"

int pelcor_front_end_run(int endingSignalFd) {
  const std::optional<int> status = wayland::RunOnWayland(endingSignalFd);
  return status ? *status : linux_common::kDisplayNotReached;
}
