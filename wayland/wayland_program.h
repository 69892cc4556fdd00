// The native program on a Wayland display: every output covered by the
// pattern until Esc, a left click, a close request or SIGINT/SIGTERM.
#ifndef PELCOR_WAYLAND_WAYLAND_PROGRAM_H
#define PELCOR_WAYLAND_WAYLAND_PROGRAM_H

#include <optional>

namespace wayland {

// Runs on the display that WAYLAND_DISPLAY names, ending when a byte can
// be read from `endingSignalFd`, and gives the exit status. No status when
// WAYLAND_DISPLAY is unset, or when the compositor cannot be reached or
// cannot show the windows, which is said: the caller then tries X11.
std::optional<int> RunOnWayland(int endingSignalFd);

}  // namespace wayland

#endif
