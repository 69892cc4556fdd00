// The native program on an X display: every monitor covered by the pattern
// until Esc, a left click, a close request or SIGINT/SIGTERM.
#ifndef PELCOR_X11_X11_PROGRAM_H
#define PELCOR_X11_X11_PROGRAM_H

namespace x11 {

// Runs on the display that DISPLAY names, ending when a byte can be read
// from `endingSignalFd`, and gives the exit status.
int RunOnX11(int endingSignalFd);

}  // namespace x11

#endif
