// The native Linux program: on Wayland where WAYLAND_DISPLAY names a
// compositor that can be reached, otherwise on the X display that DISPLAY
// names, and where neither answers on the bare console's monitors.
#include <cstdio>
#include <optional>

#include "console/console_program.h"
#include "native/command_line.h"
#include "native/ending_signals.h"
#include "wayland/wayland_program.h"
#include "x11/x11_program.h"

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
  if (const std::optional<int> status = wayland::RunOnWayland(endingSignalFd)) return *status;
  if (const std::optional<int> status = x11::RunOnX11(endingSignalFd)) return *status;
  return console::RunOnConsole(endingSignalFd);
}
