// The native Linux program: on Wayland where WAYLAND_DISPLAY names a
// compositor that can be reached, otherwise on the X display that DISPLAY
// names, and where neither answers on the bare console's monitors.
#include <cstdio>

#include "native/command_line.h"
#include "native/ending_signals.h"
#include "native/front_ends.h"

int main(int argc, char** argv) {
  // Help and the version are answered before any display is looked for, so
  // that they work where there is none.
  const native::Request request = native::ReadCommandLine(argc, argv);
  if (request != native::Request::kRun) return native::Answer(request);
  const int endingSignalFd = native::InstallEndingSignals();
  if (endingSignalFd < 0) {
    std::perror("pelcor: signals");
    return 1;
  }
  return native::RunFrontEnds(endingSignalFd);
}
