// Preloaded into the program by the end-to-end tests, to widen on purpose
// the moments a race or a brief window could slip through unseen:
//   PELCOR_TEST_SELECTION_DELAY_MS  a pause after the first
//                                   XGetSelectionOwner answers
//   PELCOR_TEST_CLOSE_DELAY_MS      a pause before XCloseDisplay
// Each calls the real Xlib function; an unset variable means no pause.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace {

void PauseFor(const char* variable) {
  const char* text = std::getenv(variable);
  const long milliseconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  if (milliseconds <= 0) return;
  timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool selectionAsked = false;

}  // namespace

extern "C" Window XGetSelectionOwner(Display* display, Atom selection) {
  static const auto real = Real<Window (*)(Display*, Atom)>("XGetSelectionOwner");
  const Window owner = real(display, selection);
  if (!selectionAsked) {
    selectionAsked = true;
    PauseFor("PELCOR_TEST_SELECTION_DELAY_MS");
  }
  return owner;
}

extern "C" int XCloseDisplay(Display* display) {
  static const auto real = Real<int (*)(Display*)>("XCloseDisplay");
  PauseFor("PELCOR_TEST_CLOSE_DELAY_MS");
  return real(display);
}
