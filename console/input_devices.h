// The keyboards and pointers the program reads, however it finds them: an
// Esc or a left button pressed on any of them ends it. Through libinput
// where udevd runs (SeatInput), and straight from the kernel's event
// devices where it does not (EvdevInput), since libinput takes no device
// that udev has not set up.
#ifndef PELCOR_CONSOLE_INPUT_DEVICES_H
#define PELCOR_CONSOLE_INPUT_DEVICES_H

#include <string>

namespace console {

// Whether a key or button, pressed (not released, not repeated), is one
// that ends the program: Esc, or the left button. Pure.
bool EndsProgram(unsigned code, bool pressed);

class InputDevices {
 public:
  virtual ~InputDevices() = default;
  // The one descriptor to poll for all of them.
  virtual int Fd() const = 0;
  // Every event there is; true when one of them ends the program.
  virtual bool ReadEndsProgram() = 0;
  // An event device plugged in while the program runs, where no udevd
  // tells libinput of it: opened by its path.
  virtual void AddDevice(const std::string& path) = 0;
  // Closes every device while the seat is taken away, and opens them
  // again once it is given back.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
};

}  // namespace console

#endif
