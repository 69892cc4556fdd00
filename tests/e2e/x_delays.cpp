// Preloaded into the program by the end-to-end tests, to widen on purpose
// the moments a race or a brief window could slip through unseen, and to
// make a picture's drawing fail once its memory is taken:
//   PELCOR_TEST_SELECTION_DELAY_MS  a pause after the first
//                                   XGetSelectionOwner answers
//   PELCOR_TEST_CLOSE_DELAY_MS      a pause before XCloseDisplay
//   PELCOR_TEST_CHANGE_DELAY_MS     a pause at the first change of the
//                                   screen the program is told of
//                                   (XRRUpdateConfiguration), so that a
//                                   window manager acts on it first
//   PELCOR_TEST_PREFETCH_DELAY_MS   a pause in the first asking for an
//                                   image's pages ahead of its drawing
//                                   (madvise MADV_POPULATE_WRITE), which
//                                   the drawing then overtakes
//   PELCOR_TEST_NEW_LIMIT_MB        operator new throws std::bad_alloc
//                                   for a request larger than that: an X
//                                   image (malloc) is had, the canvas its
//                                   picture is drawn on (new) is not
//   PELCOR_TEST_HOLD_NEW_MB         with PELCOR_TEST_HOLD_UNTIL, a file:
//                                   operator new waits, for a request
//                                   larger than that, until the file is
//                                   there (at most 20 s), so that a large
//                                   picture is still being drawn while the
//                                   others are shown
// Each calls the real function; an unset variable means no pause or limit.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

long Setting(const char* variable) {
  const char* text = std::getenv(variable);
  return text != nullptr ? std::strtol(text, nullptr, 10) : 0;
}

void PauseFor(const char* variable) {
  const long milliseconds = Setting(variable);
  if (milliseconds <= 0) return;
  timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The program loads the X libraries with its X11 front end, after this
// library and outside the global scope that RTLD_NEXT searches; by the time
// an X function is called here its library is loaded, and it is looked up
// there.
template <typename Function>
Function RealIn(const char* library, const char* name) {
  void* loaded = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  return loaded != nullptr ? reinterpret_cast<Function>(dlsym(loaded, name)) : nullptr;
}

void RefuseBeyondLimit(std::size_t size) {
  static const long limitMb = Setting("PELCOR_TEST_NEW_LIMIT_MB");
  if (limitMb > 0 && size > static_cast<std::size_t>(limitMb) * 1024 * 1024) throw std::bad_alloc();
  static const long holdMb = Setting("PELCOR_TEST_HOLD_NEW_MB");
  const char* until = std::getenv("PELCOR_TEST_HOLD_UNTIL");
  if (holdMb <= 0 || until == nullptr || size <= static_cast<std::size_t>(holdMb) * 1024 * 1024) return;
  for (int waited = 0; waited < 2000 && access(until, F_OK) != 0; ++waited) {
    timespec wait = {0, 10 * 1000000L};
    nanosleep(&wait, nullptr);
  }
}

bool selectionAsked = false;
bool changeTold = false;
std::atomic<bool> pagesAsked{false};

}  // namespace

extern "C" Window XGetSelectionOwner(Display* display, Atom selection) {
  static const auto real = RealIn<Window (*)(Display*, Atom)>("libX11.so.6", "XGetSelectionOwner");
  const Window owner = real(display, selection);
  if (!selectionAsked) {
    selectionAsked = true;
    PauseFor("PELCOR_TEST_SELECTION_DELAY_MS");
  }
  return owner;
}

extern "C" int XCloseDisplay(Display* display) {
  static const auto real = RealIn<int (*)(Display*)>("libX11.so.6", "XCloseDisplay");
  PauseFor("PELCOR_TEST_CLOSE_DELAY_MS");
  return real(display);
}

extern "C" int XRRUpdateConfiguration(XEvent* event) {
  static const auto real = RealIn<int (*)(XEvent*)>("libXrandr.so.2", "XRRUpdateConfiguration");
  if (!changeTold) {
    changeTold = true;
    PauseFor("PELCOR_TEST_CHANGE_DELAY_MS");
  }
  return real(event);
}

extern "C" int madvise(void* address, size_t length, int advice) {
  static const auto real = Real<int (*)(void*, size_t, int)>("madvise");
  if (advice == MADV_POPULATE_WRITE && !pagesAsked.exchange(true)) PauseFor("PELCOR_TEST_PREFETCH_DELAY_MS");
  return real(address, length, advice);
}

void* operator new(std::size_t size) {
  static const auto real = Real<void* (*)(std::size_t)>("_Znwm");
  RefuseBeyondLimit(size);
  return real(size);
}

// The software GDI's pixels come from here.
void* operator new(std::size_t size, std::align_val_t alignment) {
  static const auto real = Real<void* (*)(std::size_t, std::align_val_t)>("_ZnwmSt11align_val_t");
  RefuseBeyondLimit(size);
  return real(size, alignment);
}
