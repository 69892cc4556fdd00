// The three front ends, each a module loaded only when it is tried: Wayland
// where WAYLAND_DISPLAY names a display, then X11 where DISPLAY does, then
// the console. A front end whose display does not answer gives way to the
// next.
#ifndef PELCOR_NATIVE_FRONT_ENDS_H
#define PELCOR_NATIVE_FRONT_ENDS_H

namespace native {

// The program's status. A module that cannot be loaded (a broken install)
// is said on one line and ends the program with 1.
int RunFrontEnds(int endingSignalFd);

}  // namespace native

#endif
