// Which name the one-copy guard takes on a Wayland display: one a display,
// after the display's socket.
#ifndef PELCOR_WAYLAND_GUARD_NAME_H
#define PELCOR_WAYLAND_GUARD_NAME_H

#include <string>

namespace wayland {

// The guard's name for the display whose socket is at `socketPath`: the
// socket file's identity, so that two spellings of one path are one
// display and a compositor started anew on the same path is another.
// Empty when the socket cannot be looked at.
std::string GuardName(const std::string& socketPath);

// Where libwayland finds the display named by WAYLAND_DISPLAY.
std::string DisplaySocketPath(const char* waylandDisplay, const char* runtimeDir);

}  // namespace wayland

#endif
