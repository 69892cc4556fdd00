// The keyboards and pointers of the seat through libinput, each opened
// through the seat: Esc or a left button ends the program.
#ifndef PELCOR_CONSOLE_SEAT_INPUT_H
#define PELCOR_CONSOLE_SEAT_INPUT_H

#include <map>
#include <memory>

struct libinput;
struct udev;

namespace console {

class Seat;

class SeatInput {
 public:
  // Null when libinput cannot take the seat's devices from udev.
  static std::unique_ptr<SeatInput> Open(udev* udev, Seat* seat);
  ~SeatInput();
  SeatInput(const SeatInput&) = delete;
  SeatInput& operator=(const SeatInput&) = delete;

  int Fd() const;
  // Every event there is; true when one of them ends the program.
  bool ReadEndsProgram();
  // Closes every device while the seat is taken away, and opens them
  // again once it is given back.
  void Suspend();
  void Resume();

 private:
  explicit SeatInput(Seat* seat) : seat_(seat) {}
  static int OpenRestricted(const char* path, int flags, void* self);
  static void CloseRestricted(int fd, void* self);

  Seat* seat_;
  libinput* input_ = nullptr;
  std::map<int, int> deviceIds_;  // by descriptor
};

}  // namespace console

#endif
