// The native program on an X display: every monitor covered by the pattern
// until Esc, a left click, a close request or SIGINT/SIGTERM.
#ifndef PELCOR_X11_X11_PROGRAM_H
#define PELCOR_X11_X11_PROGRAM_H

#include <optional>

namespace x11 {

// Runs on the display that DISPLAY names, ending when a byte can be read
// from `endingSignalFd`, and gives the exit status; nothing when DISPLAY
// names no display that answers, so that the caller can try the console.
std::optional<int> RunOnX11(int endingSignalFd);

}  // namespace x11

#endif
