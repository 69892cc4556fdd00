// The seat, through libseat: the cards and input devices are opened
// through it, whether the program runs as root (the backend built in),
// for a user logged in at a virtual terminal (logind), or under seatd; on
// a seat other than seat0, which has no virtual terminals, through logind,
// or by root directly. It
// tells when the display is taken away (a switch to another virtual
// terminal) and given back.
#ifndef PELCOR_CONSOLE_SEAT_H
#define PELCOR_CONSOLE_SEAT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/device_seat.h"

struct libseat;

namespace console {

class Seat {
 public:
  struct Listener {
    std::function<void()> given;  // the devices may be used again
    std::function<void()> taken;  // about to be taken: stop using them
  };

  // Null when no backend lets this user have the seat, with `refusal` the
  // line that says why and what to do, as fits who asks.
  static std::unique_ptr<Seat> Open(Listener listener, std::string* refusal);
  ~Seat();
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  // What to wait on for Dispatch.
  int Fd() const;
  bool Active() const { return active_; }
  const char* Name() const;
  // The device's descriptor, or -1 with errno set; `*id` is its id for
  // CloseDevice.
  int OpenDevice(const char* path, int* id);
  void CloseDevice(int id, int fd);
  // Asks for the switch to virtual terminal `terminal`; the display is then
  // taken away as for any switch. False where the backend refuses it.
  bool SwitchTerminal(int terminal);
  // Handles what the backend has sent, waiting up to `timeoutMs` for it
  // (0: only what is there). False when the seat is lost.
  bool Dispatch(int timeoutMs);

 private:
  explicit Seat(Listener listener) : listener_(std::move(listener)), programSeat_(ProgramSeat()) {}
  // Through each of `backends` in turn, or libseat's own choice where none
  // is given.
  static libseat* OpenSeat(Seat* self, const std::vector<const char*>& backends);
  static void OnEnable(libseat* seat, void* self);
  static void OnDisable(libseat* seat, void* self);
  // For the devices opened directly: the switches of the virtual terminal
  // handled by the program, told by two signals read from a descriptor.
  // False where the terminal cannot be held.
  bool HoldSwitches();
  bool ReadSwitches();

  Listener listener_;
  std::string programSeat_;
  libseat* seat_ = nullptr;
  bool active_ = false;
  bool noop_ = false;       // the noop backend, which opens the devices itself
  int switchSignals_ = -1;  // where the terminal's switches are the program's own
  std::vector<int> cards_;  // the cards opened directly, whose master the program gives up
};

}  // namespace console

#endif
