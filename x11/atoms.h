// Every atom the program names, asked for once at its start.
#ifndef PELCOR_X11_ATOMS_H
#define PELCOR_X11_ATOMS_H

#include <X11/Xlib.h>

namespace x11 {

struct Atoms {
  // Owned by the copy that runs on the display. A selection is the
  // display's, not a screen's: one copy a display, whatever screen it is
  // started on, as a user sees one desktop.
  Atom oneCopySelection = None;
  Atom utf8String = None;
  Atom netWmName = None;
  Atom wmProtocols = None;
  Atom wmDeleteWindow = None;
  Atom netWmState = None;
  Atom netWmStateFullscreen = None;
  Atom netWmStateAbove = None;
  Atom netWmFullscreenMonitors = None;
  Atom netSupportingWmCheck = None;
  Atom netSupported = None;
};

// All of them in one round trip, so that no later request waits for the
// server to name an atom, least of all between the pictures being drawn and
// the windows being shown, where each wait would delay the windows.
Atoms InternAtoms(Display* display);

}  // namespace x11

#endif
