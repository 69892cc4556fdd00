// The X11 front end's module entry.
#include <optional>

#include "linux_common/front_end_module.h"
#include "x11/x11_program.h"

int pelcor_front_end_run(int endingSignalFd) {
  const std::optional<int> status = x11::RunOnX11(endingSignalFd);
  return status ? *status : linux_common::kDisplayNotReached;
}
