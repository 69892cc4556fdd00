/*
 * The handler and its installer share one process-wide pipe, which exists before either signal is
 * hooked.
 */
#include "native/ending_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace native {

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int /*signal*/) {
  // The handler can interrupt code about to read errno, so a failed write must not change it.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up.
  if (write(signalPipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

int InstallEndingSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) return -1;
  return signalPipe[0];
}

}  // namespace native
