// How the program meets the X server's errors. Xlib's own handler ends the
// program at the first one. Here an error that a request is known to give
// at times, and that its caller handles, is caught around that request
// alone; any other is a stray error, reported on one line.
#ifndef PELCOR_X11_X_ERRORS_H
#define PELCOR_X11_X_ERRORS_H

#include <X11/Xlib.h>

#include <functional>

namespace x11 {

// From now on every error that RefusedByServer does not catch is reported on
// standard error. Called once, as soon as the display is open.
void ReportStrayErrors(Display* display);

// Whether a stray error has failed a request that puts the pattern on a
// monitor: what that monitor shows is then not the pattern.
bool PatternLost();

// Makes `requests` and waits for the server to answer them: true when it
// refused any of them with an error, which is then not reported. The errors
// of requests made before are reported as usual.
bool RefusedByServer(Display* display, const std::function<void()>& requests);

}  // namespace x11

#endif
