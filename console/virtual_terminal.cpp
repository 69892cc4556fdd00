#include "console/virtual_terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>

#include "console/firmware_framebuffer.h"
#include "console/saved_crtcs.h"

namespace console {

namespace {

// Written once before any handler can read them.
int terminalFd = -1;
int displayMode = KD_TEXT;
int keyboardMode = K_UNICODE;

void OnFatalSignal(int signal) {
  // The cards' CRTCs and the framebuffers' colours first, which the console
  // then draws with.
  RestoreCrtcs();
  RestoreFramebuffers();
  RestoreVirtualTerminal();
  // The default action then ends the process as the signal would have,
  // with its core dump.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void PutBackOnFatalSignals() {
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  // Once only: a second fault in the handler ends the process at once.
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

void RememberVirtualTerminal() {
  const int console = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return;
  vt_stat state = {};
  const bool known = ioctl(console, VT_GETSTATE, &state) == 0;
  close(console);
  if (!known) return;
  char path[32];
  std::snprintf(path, sizeof path, "/dev/tty%u", static_cast<unsigned>(state.v_active));
  const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  int mode = 0;
  long keyboard = 0;
  if (ioctl(fd, KDGETMODE, &mode) != 0 || ioctl(fd, KDGKBMODE, &keyboard) != 0) {
    close(fd);
    return;
  }
  displayMode = mode;
  keyboardMode = static_cast<int>(keyboard);
  terminalFd = fd;
}

void TakeVirtualTerminal() {
  if (terminalFd < 0) return;
  ioctl(terminalFd, KDSETMODE, KD_GRAPHICS);
  ioctl(terminalFd, KDSKBMODE, K_OFF);
}

void RestoreVirtualTerminal() {
  if (terminalFd < 0) return;
  ioctl(terminalFd, KDSKBMODE, keyboardMode);
  ioctl(terminalFd, KDSETMODE, displayMode);
}

}  // namespace console
