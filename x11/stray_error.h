// What the program says of an X error that no code was waiting for, and
// whether it can go on after it.
#ifndef PELCOR_X11_STRAY_ERROR_H
#define PELCOR_X11_STRAY_ERROR_H

#include <string>

namespace x11 {

// One failed request as the server reports it, with the names Xlib's error
// database gives its error and its request ("" where it has none).
struct StrayError {
  std::string errorText;
  std::string requestName;
  int errorCode = 0;
  int requestCode = 0;
  int minorCode = 0;
  unsigned long resource = 0;
};

// Whether the error leaves a monitor showing something that is not the
// pattern but could be taken for it: a refused put of the pattern's pixels
// into a window that still is, or of its colours. `shmOpcode` is MIT-SHM's
// major opcode, or 0 where the server has no MIT-SHM.
bool LeavesAFalsePicture(const StrayError& error, int shmOpcode);

// The one line that reports the error, newline included; `ending` adds that
// the program ends for it.
std::string DescribeStrayError(const StrayError& error, bool ending);

}  // namespace x11

#endif
