#include "console/console_program.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/card_monitors.h"
#include "console/device_hotplug.h"
#include "console/device_nodes.h"
#include "console/device_seat.h"
#include "console/evdev_input.h"
#include "console/firmware_framebuffer.h"
#include "console/seat.h"
#include "console/seat_input.h"
#include "console/virtual_terminal.h"
#include "linux_common/change_burst.h"
#include "linux_common/failed_poll.h"
#include "linux_common/one_copy_guard.h"

namespace console {

namespace {

// A hotplug comes in a burst: one event a connector that changed, and more
// as a monitor wakes and its EDID is read. The connectors are read once the
// events have paused, and half a second after the first at the latest.
constexpr linux_common::BurstTiming kHotplugBurst = {std::chrono::milliseconds(100),
                                                     std::chrono::milliseconds(500)};

struct OpenCard {
  std::string path;
  int id = -1;
  int fd = -1;
  std::unique_ptr<CardMonitors> monitors;
};

class ConsoleProgram {
 public:
  ConsoleProgram(std::vector<std::string> cardPaths, std::vector<std::string> framebufferPaths)
      : cardPaths_(std::move(cardPaths)), framebufferPaths_(std::move(framebufferPaths)) {}
  ~ConsoleProgram();

  // False, having said why, when the seat cannot be had.
  bool OpenSeat();
  int Run(int endingSignalFd);

 private:
  bool TakeCards();
  // Whether a device at the start is for the program's seat.
  bool OnThisSeat(const std::string& path) const {
    return udev_ == nullptr || NodeOnSeat(udev_, path, seat_->Name());
  }
  // Opens the card at `path` through the seat, unless it is open already;
  // false, having said why, where it cannot be.
  bool TakeCard(const std::string& path);
  // Opens and maps the firmware's framebuffer at `path`; false, having said
  // why where there is something to say (a DRM driver's own says nothing).
  bool TakeFramebuffer(const std::string& path);
  // A card that came while the program runs is covered; one that went is
  // let go. Cards that come while another VT has the display wait for it.
  void AddCard(const std::string& path);
  void RemoveCard(const std::string& path);
  // A framebuffer that went (a DRM driver took its hardware over) is let
  // go at once; one that came is covered.
  void AddFramebuffer(const std::string& path);
  void RemoveFramebuffer(const std::string& path);
  void TakeInput();
  // Notes a burst of connector changes, and opens the event devices plugged
  // in without udevd.
  void ReadHotplugs();
  void FollowEveryCard(bool setEverything);
  // Whether any card's display is the program's to show monitors on; each
  // that another program has is named.
  bool AnyCardAvailable();
  bool ReadSeat();
  // The seat enabled: at the first time every device taken and every
  // monitor covered, after a switch of the VT every monitor drawn again.
  // False when the program is to end with 1, having said why.
  bool ActOnEnable();
  // What the keys and buttons ask for, a switch of the VT done; whether
  // they end the program.
  bool ReadInputEnds();

  std::vector<std::string> cardPaths_;
  std::vector<std::string> framebufferPaths_;
  // The firmware's framebuffers that no card stands behind.
  std::vector<std::unique_ptr<FirmwareFramebuffer>> framebuffers_;
  std::unique_ptr<Seat> seat_;
  udev* udev_ = nullptr;
  std::vector<OpenCard> cards_;
  std::unique_ptr<DeviceHotplug> hotplug_;
  std::unique_ptr<InputDevices> input_;
  bool devicesTaken_ = false;
  std::vector<std::string> cardsToTake_;  // came while the display was away
  std::vector<std::string> framebuffersToTake_;
  // The seat was enabled (given to us, or given back after a switch of the
  // virtual terminal), and the program has not acted on it yet.
  bool enablePending_ = false;
  linux_common::ChangeBurst hotplugs_{kHotplugBurst};
};

bool ConsoleProgram::OpenSeat() {
  Seat::Listener listener;
  listener.given = [this] { enablePending_ = true; };
  listener.taken = [this] {
    enablePending_ = false;
    if (input_ != nullptr) input_->Suspend();
  };
  std::string refusal;
  seat_ = Seat::Open(std::move(listener), &refusal);
  if (seat_ == nullptr) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return false;
  }
  return true;
}

// The cards, opened once the seat is ours; false, having said why, when
// none opens. Hotplugs are watched from before the first reading of the
// connectors, so that no change between the two goes unseen.
bool ConsoleProgram::TakeCards() {
  udev_ = udev_new();
  if (udev_ != nullptr) hotplug_ = DeviceHotplug::Open(udev_, seat_->Name());
  for (const std::string& path : cardPaths_) {
    if (OnThisSeat(path)) TakeCard(path);
  }
  for (const std::string& path : framebufferPaths_) {
    if (OnThisSeat(path)) TakeFramebuffer(path);
  }
  if (cards_.empty() && framebuffers_.empty()) {
    std::fputs("pelcor: no DRM card or firmware framebuffer to show the pattern on could be opened\n",
               stderr);
    return false;
  }
  return true;
}

bool ConsoleProgram::TakeFramebuffer(const std::string& path) {
  if (std::any_of(framebuffers_.begin(), framebuffers_.end(),
                  [&](const auto& framebuffer) { return framebuffer->Path() == path; })) {
    return false;
  }
  std::string why;
  std::unique_ptr<FirmwareFramebuffer> framebuffer = FirmwareFramebuffer::Open(path, &why);
  if (framebuffer == nullptr) {
    if (!why.empty()) std::fprintf(stderr, "pelcor: %s\n", why.c_str());
    return false;
  }
  std::fprintf(
      stderr,
      "pelcor: monitor %s: the mode is the firmware's, %dx%d; the monitor's native size cannot be read\n",
      framebuffer->Name().c_str(), framebuffer->Width(), framebuffer->Height());
  framebuffers_.push_back(std::move(framebuffer));
  return true;
}

bool ConsoleProgram::TakeCard(const std::string& path) {
  if (std::any_of(cards_.begin(), cards_.end(), [&](const OpenCard& c) { return c.path == path; }))
    return false;
  OpenCard card;
  card.path = path;
  card.fd = seat_->OpenDevice(path.c_str(), &card.id);
  if (card.fd < 0) {
    std::fprintf(stderr, "pelcor: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  card.monitors = std::make_unique<CardMonitors>(card.fd, path.substr(path.rfind('/') + 1));
  cards_.push_back(std::move(card));
  return true;
}

void ConsoleProgram::AddCard(const std::string& path) {
  if (!seat_->Active()) {
    cardsToTake_.push_back(path);
    return;
  }
  if (TakeCard(path) && cards_.back().monitors->Available()) cards_.back().monitors->Follow(true);
}

void ConsoleProgram::AddFramebuffer(const std::string& path) {
  if (!seat_->Active()) {
    framebuffersToTake_.push_back(path);
    return;
  }
  if (TakeFramebuffer(path)) framebuffers_.back()->Show();
}

void ConsoleProgram::RemoveFramebuffer(const std::string& path) {
  framebuffersToTake_.erase(std::remove(framebuffersToTake_.begin(), framebuffersToTake_.end(), path),
                            framebuffersToTake_.end());
  framebuffers_.erase(std::remove_if(framebuffers_.begin(), framebuffers_.end(),
                                     [&](const auto& framebuffer) { return framebuffer->Path() == path; }),
                      framebuffers_.end());
}

void ConsoleProgram::RemoveCard(const std::string& path) {
  cardsToTake_.erase(std::remove(cardsToTake_.begin(), cardsToTake_.end(), path), cardsToTake_.end());
  const auto gone =
      std::find_if(cards_.begin(), cards_.end(), [&](const OpenCard& c) { return c.path == path; });
  if (gone == cards_.end()) return;
  // Its pictures before the card itself.
  gone->monitors.reset();
  seat_->CloseDevice(gone->id, gone->fd);
  cards_.erase(gone);
}

// The keyboards and pointers, taken before the first monitor lights: a key
// pressed once any of the pattern shows waits in its device for the loop,
// where one pressed before its device was open would be lost.
void ConsoleProgram::TakeInput() {
  if (udev_ == nullptr) {
    std::fputs("pelcor: no udev: monitors, keyboards and pointers plugged in later are not seen\n", stderr);
  }
  // Without udevd, libinput would take no device at all.
  if (udev_ != nullptr && UdevDaemonRuns()) {
    input_ = SeatInput::Open(udev_, seat_.get());
  } else {
    input_ = EvdevInput::OpenEveryDevice(seat_.get());
  }
  if (input_ == nullptr)
    std::fputs("pelcor: cannot read the keyboards and pointers; SIGTERM ends it\n", stderr);
}

void ConsoleProgram::ReadHotplugs() {
  const DeviceChanges changes = hotplug_->ReadChanges();
  // What went before what came: a driver that takes the hardware over
  // removes the firmware's framebuffer, and its own may come under the same
  // name.
  for (const std::string& path : changes.framebuffersRemoved) RemoveFramebuffer(path);
  for (const std::string& path : changes.cardsRemoved) RemoveCard(path);
  for (const std::string& path : changes.cardsAdded) AddCard(path);
  for (const std::string& path : changes.framebuffersAdded) AddFramebuffer(path);
  if (changes.connectors) hotplugs_.Note(linux_common::BurstClock::now());
  if (input_ != nullptr) {
    for (const std::string& path : changes.inputAdded) input_->AddDevice(path);
  }
}

bool ConsoleProgram::AnyCardAvailable() {
  bool any = !framebuffers_.empty();
  // Every card is asked, so that each one held is named.
  for (OpenCard& card : cards_) any = card.monitors->Available() || any;
  return any;
}

void ConsoleProgram::FollowEveryCard(bool setEverything) {
  hotplugs_.Followed();
  for (OpenCard& card : cards_) card.monitors->Follow(setEverything);
  // A framebuffer keeps its mode; the kernel's console draws in it while
  // another VT has the display.
  if (setEverything) {
    for (const auto& framebuffer : framebuffers_) framebuffer->Show();
  }
}

// What the seat's backend has sent: the display given back is covered
// again at once. False when the seat is lost.
bool ConsoleProgram::ReadSeat() {
  if (!seat_->Dispatch(0)) {
    std::fputs("pelcor: lost the seat\n", stderr);
    return false;
  }
  return true;
}

bool ConsoleProgram::ActOnEnable() {
  enablePending_ = false;
  if (devicesTaken_) {
    if (input_ != nullptr) input_->Resume();
    for (const std::string& path : cardsToTake_) TakeCard(path);
    cardsToTake_.clear();
    for (const std::string& path : framebuffersToTake_) TakeFramebuffer(path);
    framebuffersToTake_.clear();
    FollowEveryCard(true);
    return true;
  }
  devicesTaken_ = true;
  if (!TakeCards()) return false;
  // Where another program has the display of every card, the terminal is
  // left to it as it is.
  if (!AnyCardAvailable()) return false;
  TakeVirtualTerminal();
  TakeInput();
  FollowEveryCard(true);
  return true;
}

bool ConsoleProgram::ReadInputEnds() {
  const InputAction action = input_->Read();
  if (action.terminal != 0) seat_->SwitchTerminal(action.terminal);
  return action.ends;
}

int ConsoleProgram::Run(int endingSignalFd) {
  // The backend may have read the seat's first word (that it is ours) while
  // the seat was opened: dispatched now, as no poll would wake for it.
  if (!ReadSeat()) return 1;
  for (;;) {
    if (enablePending_ && !ActOnEnable()) return 1;
    int timeout = seat_->Active() ? hotplugs_.MillisecondsToWait(linux_common::BurstClock::now()) : -1;
    if (timeout == 0) {
      FollowEveryCard(false);
      continue;
    }
    pollfd fds[4] = {{endingSignalFd, POLLIN, 0}, {seat_->Fd(), POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (input_ != nullptr) fds[2].fd = input_->Fd();
    if (hotplug_ != nullptr) fds[3].fd = hotplug_->Fd();
    if (poll(fds, 4, timeout) < 0) {
      if (errno == EINTR) continue;
      return linux_common::EndOnFailedPoll(errno);
    }
    if ((fds[0].revents & POLLIN) != 0) return 0;
    if (fds[1].revents != 0 && !ReadSeat()) return 1;
    if ((fds[2].revents & POLLIN) != 0 && ReadInputEnds()) return 0;
    if ((fds[3].revents & POLLIN) != 0) ReadHotplugs();
  }
}

ConsoleProgram::~ConsoleProgram() {
  // Input first, as libinput closes its devices through the seat; the
  // pictures before their cards; the seat last, which hands the terminal
  // back to the text console.
  input_.reset();
  hotplug_.reset();
  for (OpenCard& card : cards_) {
    card.monitors.reset();
    seat_->CloseDevice(card.id, card.fd);
  }
  framebuffers_.clear();
  if (udev_ != nullptr) udev_unref(udev_);
  seat_.reset();
  RestoreVirtualTerminal();
}

}  // namespace

int RunOnConsole(int endingSignalFd) {
  std::vector<std::string> cards = DeviceNodes("/dev/dri/card[0-9]*");
  std::vector<std::string> framebuffers = DeviceNodes("/dev/fb[0-9]*");
  if (cards.empty() && framebuffers.empty()) {
    std::fputs(
        "pelcor: no display: neither WAYLAND_DISPLAY nor DISPLAY names one that answers, and there is "
        "no DRM card to show the pattern on\n",
        stderr);
    return 1;
  }
  linux_common::OneCopyGuard guard;
  const std::string seat = ProgramSeat();
  switch (guard.Take("pelcor-console-" + seat)) {
    case linux_common::OneCopyGuard::Result::kHeldByAnother:
      return 0;
    case linux_common::OneCopyGuard::Result::kFailed:
      std::fputs("pelcor: cannot tell whether another copy runs on this seat; going on\n", stderr);
      break;
    case linux_common::OneCopyGuard::Result::kTaken:
      break;
  }
  PutBackOnFatalSignals();
  // Noted before the seat's backend turns the terminal to graphics. A seat
  // other than seat0 has no terminals: none is touched.
  if (HasTerminals(seat)) RememberVirtualTerminal();
  try {
    ConsoleProgram program(std::move(cards), std::move(framebuffers));
    if (!program.OpenSeat()) return 1;
    return program.Run(endingSignalFd);
  } catch (const std::bad_alloc&) {
    // The program's own end has put the terminal back by now.
    std::fputs("pelcor: out of memory\n", stderr);
    return 1;
  }
}

}  // namespace console
