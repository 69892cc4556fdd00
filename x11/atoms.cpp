/*
 * Fetches the program's X atoms in one request, not a round trip per name, through a table that
 * pairs each name with the field its atom goes to.
 */
#include "x11/atoms.h"

#include <iterator>

namespace x11 {

Atoms InternAtoms(Display* display) {
  Atoms atoms;
  struct Named {
    const char* name;
    Atom* atom;
  };
  // A new atom needs only a row here, as the count and both arrays follow the table.
  const Named named[] = {{"PELCOR", &atoms.oneCopySelection},
                         {"UTF8_STRING", &atoms.utf8String},
                         {"_NET_WM_NAME", &atoms.netWmName},
                         {"WM_PROTOCOLS", &atoms.wmProtocols},
                         {"WM_DELETE_WINDOW", &atoms.wmDeleteWindow},
                         {"_NET_WM_STATE", &atoms.netWmState},
                         {"_NET_WM_STATE_FULLSCREEN", &atoms.netWmStateFullscreen},
                         {"_NET_WM_STATE_ABOVE", &atoms.netWmStateAbove},
                         {"_NET_WM_FULLSCREEN_MONITORS", &atoms.netWmFullscreenMonitors},
                         {"_NET_SUPPORTING_WM_CHECK", &atoms.netSupportingWmCheck},
                         {"_NET_SUPPORTED", &atoms.netSupported}};
  constexpr int kCount = static_cast<int>(std::size(named));
  char* names[kCount];
  Atom interned[kCount];
  // Xlib's parameter lacks const, though it only reads the names.
  for (int i = 0; i < kCount; ++i) names[i] = const_cast<char*>(named[i].name);
  // False has the server create missing names. Results keep the order of the names: interned[1] is
  // UTF8_STRING and goes to utf8String.
  XInternAtoms(display, names, kCount, False, interned);
  for (int i = 0; i < kCount; ++i) *named[i].atom = interned[i];
  return atoms;
}

}  // namespace x11
