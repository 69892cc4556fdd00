// The keyboards and pointers of the seat through libinput and udev, which
// also finds those plugged in later, each opened through the seat.
#ifndef PELCOR_CONSOLE_SEAT_INPUT_H
#define PELCOR_CONSOLE_SEAT_INPUT_H

#include <map>
#include <memory>
#include <string>

#include "console/input_devices.h"

struct libinput;
struct libinput_interface;
struct udev;

namespace console {

class Seat;

class SeatInput : public InputDevices {
 public:
  // Null when libinput cannot take the seat's devices from udev.
  static std::unique_ptr<SeatInput> Open(udev* udev, Seat* seat);
  ~SeatInput() override;
  SeatInput(const SeatInput&) = delete;
  SeatInput& operator=(const SeatInput&) = delete;

  int Fd() const override;
  InputAction Read() override;
  // udev tells libinput of every device plugged in.
  void AddDevice(const std::string& /*path*/) override {}
  void Suspend() override;
  void Resume() override;

 private:
  explicit SeatInput(Seat* seat) : seat_(seat) {}
  static const libinput_interface kInterface;
  static int OpenRestricted(const char* path, int flags, void* self);
  static void CloseRestricted(int fd, void* self);

  Seat* seat_;
  libinput* input_ = nullptr;
  KeyChords chords_;
  std::map<int, int> deviceIds_;  // by descriptor
};

}  // namespace console

#endif
