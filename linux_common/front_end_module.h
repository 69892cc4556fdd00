// Each Linux front end (Wayland, X11, the console) is a module of its own,
// loaded by the `pelcor` command only when that front end is tried, so that
// a start on the console never loads Xlib or libwayland-client, nor one on
// X11 libinput, udev and the seat. A module exports one C function, found
// by name; everything else in it is hidden.
#ifndef PELCOR_LINUX_COMMON_FRONT_END_MODULE_H
#define PELCOR_LINUX_COMMON_FRONT_END_MODULE_H

namespace linux_common {

// What the entry gives back where its display cannot be reached, so that
// the next front end is tried; any other value is the program's status.
constexpr int kDisplayNotReached = -1;

}  // namespace linux_common

// The entry's name, for dlsym.
#define PELCOR_FRONT_END_ENTRY "pelcor_front_end_run"

// Runs the front end until the pattern ends. `endingSignalFd` becomes
// readable on SIGINT, SIGTERM or SIGHUP.
extern "C" __attribute__((visibility("default"))) int pelcor_front_end_run(int endingSignalFd);

#endif
