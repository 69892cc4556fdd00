#include "native/ending_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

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
  // SIGHUP too: on the console the program may outlive the ssh session or
  // serial line that started it, whose end must end it cleanly.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigaction(signal, &action, nullptr) != 0) return -1;
  }
  return signalPipe[0];
}

}  // namespace native
