#include "console/virtual_terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "console/firmware_framebuffer.h"
#include "console/saved_crtcs.h"
#include "console/terminal_number.h"

namespace console {

namespace {

// Written once before any handler can read them.
int terminalFd = -1;
int displayMode = KD_TEXT;
int keyboardMode = K_UNICODE;
// Whether the program handles the terminal's switches itself.
volatile std::sig_atomic_t switchesHeld = 0;

// Set by the first fault, on whichever thread it comes.
std::atomic_flag faulted = ATOMIC_FLAG_INIT;

void OnFatalSignal(int signal) {
  // Once only: a fault on another thread while the first puts things back
  // waits here until the process ends. (A second fault on the same thread
  // finds its signal blocked in the handler, and the kernel ends the
  // process at once.)
  if (faulted.test_and_set()) {
    for (;;) pause();
  }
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

// The virtual terminal active now, through /dev/tty0, which root may open;
// -1 where it cannot be had.
int OpenActiveTerminal() {
  const int console = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return -1;
  vt_stat state = {};
  const bool known = ioctl(console, VT_GETSTATE, &state) == 0;
  close(console);
  if (!known) return -1;
  char path[32];
  std::snprintf(path, sizeof path, "/dev/tty%u", static_cast<unsigned>(state.v_active));
  return open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// The virtual terminal the program was started at, where it is its
// controlling terminal; -1 where it has none.
int OpenControllingTerminal() {
  std::FILE* file = std::fopen("/proc/self/stat", "re");
  if (file == nullptr) return -1;
  char text[1024] = {};
  const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  const int number = ControllingVirtualTerminal(std::string(text, length));
  if (number == 0) return -1;
  const std::string path = "/dev/tty" + std::to_string(number);
  return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

void PutBackOnFatalSignals() {
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

void RememberVirtualTerminal() {
  int fd = OpenActiveTerminal();
  if (fd < 0) fd = OpenControllingTerminal();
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

bool VirtualTerminalRemembered() {
  return terminalFd >= 0;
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
  if (switchesHeld != 0) {
    vt_mode automatic = {};
    automatic.mode = VT_AUTO;
    ioctl(terminalFd, VT_SETMODE, &automatic);
    switchesHeld = 0;
  }
}

bool HoldTerminalSwitches(int releaseSignal, int acquireSignal) {
  if (terminalFd < 0) return false;
  vt_mode held = {};
  held.mode = VT_PROCESS;
  held.relsig = static_cast<short>(releaseSignal);
  held.acqsig = static_cast<short>(acquireSignal);
  if (ioctl(terminalFd, VT_SETMODE, &held) != 0) return false;
  switchesHeld = 1;
  return true;
}

void LetTerminalGo() {
  ioctl(terminalFd, VT_RELDISP, 1);
}

void TerminalBack() {
  ioctl(terminalFd, VT_RELDISP, VT_ACKACQ);
}

bool ActivateTerminal(int number) {
  return terminalFd >= 0 && ioctl(terminalFd, VT_ACTIVATE, number) == 0;
}

}  // namespace console
