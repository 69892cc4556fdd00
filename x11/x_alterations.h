// What the X server does to the picture past the program, as its RandR,
// XF86VidMode and visual say it now.
#ifndef PELCOR_X11_X_ALTERATIONS_H
#define PELCOR_X11_X_ALTERATIONS_H

#include <X11/Xlib.h>

#include <vector>

#include "x11/alterations.h"

namespace x11 {

// Every notice for the screen: each lit output's ramp, mode and scaling,
// the screen's XF86VidMode ramp and the visual's bits. False, with nothing
// read, when the server refused a request midway (the outputs changed
// while they were read): the next reading tells.
bool ReadAlterations(Display* display, int screen, const Visual* visual, int depth,
                     std::vector<Notice>* notices);

}  // namespace x11

#endif
