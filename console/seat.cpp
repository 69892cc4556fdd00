#include "console/seat.h"

// libseat's header declares its functions for C only.
extern "C" {
#include <libseat.h>
}
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <xf86drm.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "console/device_nodes.h"
#include "console/device_seat.h"
#include "console/virtual_terminal.h"

namespace console {

namespace {

// DRM's character devices.
constexpr unsigned kDrmMajor = 226;

// Whether the user may open any card or framebuffer without a seat
// manager: root, or a user in the video group.
bool DisplayDevicesOpenable() {
  for (const char* pattern : {"/dev/dri/card[0-9]*", "/dev/fb[0-9]*"}) {
    for (const std::string& node : DeviceNodes(pattern)) {
      if (access(node.c_str(), R_OK | W_OK) == 0) return true;
    }
  }
  return false;
}

}  // namespace

libseat* Seat::OpenSeat(Seat* self, const std::vector<const char*>& backends) {
  static const libseat_seat_listener kCallbacks = {OnEnable, OnDisable};
  if (backends.empty()) return libseat_open_seat(&kCallbacks, self);
  for (const char* backend : backends) {
    setenv("LIBSEAT_BACKEND", backend, 1);
    libseat* seat = libseat_open_seat(&kCallbacks, self);
    unsetenv("LIBSEAT_BACKEND");
    if (seat != nullptr) {
      self->noop_ = std::strcmp(backend, "noop") == 0;
      return seat;
    }
  }
  return nullptr;
}

std::unique_ptr<Seat> Seat::Open(Listener listener, std::string* refusal) {
  const char* named = std::getenv("LIBSEAT_BACKEND");
  const std::string backend = named != nullptr ? named : "";
  const bool root = geteuid() == 0;
  const std::string wanted = ProgramSeat();
  const bool terminals = HasTerminals(wanted);
  // The built-in backend runs a seat of the program's own, which only root
  // may; for anyone else it opens a seat that is never given, and the
  // program would wait for ever with nothing said.
  if (backend == "builtin" && !root) {
    *refusal =
        "pelcor: LIBSEAT_BACKEND=builtin runs a seat of the program's own, which only root may: start it as "
        "root, or with seatd or logind and LIBSEAT_BACKEND unset";
    return nullptr;
  }
  // seatd, and the seat of the program's own, know seat0 alone, with its
  // virtual terminals: they would take seat0's, not the one asked for.
  if (!terminals && (backend == "seatd" || backend == "builtin")) {
    *refusal = "pelcor: LIBSEAT_BACKEND=" + backend + " has seat0 only, not XDG_SEAT=" + wanted +
               ": unset LIBSEAT_BACKEND to take it through logind, or as root";
    return nullptr;
  }
  // Which backends are tried, where none is named. Left to itself libseat
  // tries seatd, then logind, then a seatd of the program's own. Only root
  // can run that last one: for anyone else it opens a seat that is never
  // given, and the program would wait for ever where it should say that it
  // has no access. A seat without terminals is logind's alone to hand out;
  // root, without logind, opens its devices itself and leaves every
  // terminal as it is.
  std::vector<const char*> backends;
  if (backend.empty()) {
    if (!terminals) {
      backends = {"logind"};
      if (root) backends.push_back("noop");
    } else if (!root) {
      backends = {"seatd", "logind"};
    }
  }
  // The backends' own messages would say the same failure several times
  // over, one a backend tried; the program says it once, in its words.
  libseat_set_log_level(LIBSEAT_LOG_LEVEL_SILENT);
  std::unique_ptr<Seat> seat(new Seat(std::move(listener)));
  seat->seat_ = OpenSeat(seat.get(), backends);
  // Without a seat manager, a user who may open the devices opens them
  // directly, and handles the switches of the virtual terminal they
  // started it at; one started from ssh or a serial line has none to take.
  bool direct = false;
  if (seat->seat_ == nullptr && !root && terminals && backend.empty() && DisplayDevicesOpenable()) {
    if (!VirtualTerminalRemembered()) {
      *refusal =
          "pelcor: no seat manager runs, and without one the console's monitors are the user's only from a "
          "virtual terminal of their own: start it at a virtual terminal's login, as root, or with seatd "
          "running";
      return nullptr;
    }
    seat->seat_ = OpenSeat(seat.get(), {"noop"});
    direct = true;
  }
  if (seat->seat_ == nullptr) {
    if (!terminals && backend.empty()) {
      *refusal =
          "pelcor: " + wanted +
          " has no virtual terminals, and only logind hands out such a seat: start it from a login on " +
          wanted + ", or as root";
    } else if (!root) {
      *refusal =
          "pelcor: no permission to use the console's monitors: start it at a virtual terminal's login, as "
          "root, "
          "or with seatd running";
    } else if (!backend.empty()) {
      *refusal = "pelcor: cannot take the console's seat through LIBSEAT_BACKEND=" + backend +
                 " (is it running?); unset LIBSEAT_BACKEND to take it as root";
    } else {
      *refusal = "pelcor: cannot take the console's seat, not even as root";
    }
    return nullptr;
  }
  if (backend == "noop") seat->noop_ = true;
  // The devices opened directly: the program handles the terminal's
  // switches itself, as a seat manager would.
  if (seat->noop_ && terminals && VirtualTerminalRemembered() && !seat->HoldSwitches() && direct) {
    *refusal =
        "pelcor: the virtual terminal it was started at cannot be held: start it as root, or with seatd "
        "running";
    return nullptr;
  }
  // The noop backend hands the devices over at once and never says that the
  // seat is enabled: it is from the start.
  if (seat->noop_) OnEnable(seat->seat_, seat.get());
  return seat;
}

bool Seat::HoldSwitches() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
  switchSignals_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (switchSignals_ >= 0 && HoldTerminalSwitches(SIGUSR1, SIGUSR2)) return true;
  if (switchSignals_ >= 0) close(switchSignals_);
  switchSignals_ = -1;
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
  return false;
}

bool Seat::ReadSwitches() {
  signalfd_siginfo info = {};
  while (read(switchSignals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGUSR1) {
      // Asked to let the terminal go: the devices are no longer used, the
      // cards' displays are given up, and the kernel may switch.
      if (active_) {
        active_ = false;
        if (listener_.taken) listener_.taken();
      }
      for (int fd : cards_) drmDropMaster(fd);
      LetTerminalGo();
    } else if (info.ssi_signo == SIGUSR2) {
      TerminalBack();
      for (int fd : cards_) drmSetMaster(fd);
      OnEnable(seat_, this);
    }
  }
  return true;
}

Seat::~Seat() {
  if (seat_ != nullptr) libseat_close_seat(seat_);
  if (switchSignals_ >= 0) close(switchSignals_);
}

int Seat::Fd() const {
  return switchSignals_ >= 0 ? switchSignals_ : libseat_get_fd(seat_);
}

const char* Seat::Name() const {
  // The noop backend's seat has a name of its own, which no device carries:
  // its devices are those of the seat the program was started for.
  return noop_ ? programSeat_.c_str() : libseat_seat_name(seat_);
}

int Seat::OpenDevice(const char* path, int* id) {
  int fd = -1;
  *id = libseat_open_device(seat_, path, &fd);
  if (*id < 0) return -1;
  struct stat status = {};
  if (switchSignals_ >= 0 && fstat(fd, &status) == 0 && major(status.st_rdev) == kDrmMajor)
    cards_.push_back(fd);
  return fd;
}

void Seat::CloseDevice(int id, int fd) {
  cards_.erase(std::remove(cards_.begin(), cards_.end(), fd), cards_.end());
  libseat_close_device(seat_, id);
  // The noop backend's device is the descriptor itself, which it closes;
  // closing it again would close whatever was opened since with that
  // number.
  if (!noop_) close(fd);
}

bool Seat::SwitchTerminal(int terminal) {
  if (switchSignals_ >= 0) return ActivateTerminal(terminal);
  return libseat_switch_session(seat_, terminal) == 0;
}

bool Seat::Dispatch(int timeoutMs) {
  if (switchSignals_ >= 0) return ReadSwitches();
  return libseat_dispatch(seat_, timeoutMs) >= 0;
}

void Seat::OnEnable(libseat* /*seat*/, void* self) {
  Seat* me = static_cast<Seat*>(self);
  // Enabled twice with no disable between (a backend that does say it
  // after all): the second says nothing new.
  if (me->active_) return;
  me->active_ = true;
  if (me->listener_.given) me->listener_.given();
}

void Seat::OnDisable(libseat* seat, void* self) {
  Seat* me = static_cast<Seat*>(self);
  me->active_ = false;
  if (me->listener_.taken) me->listener_.taken();
  libseat_disable_seat(seat);
}

}  // namespace console
