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

// What the keys and buttons ask for: nothing, the end, or a switch to
// another virtual terminal (Ctrl+Alt+F1 to F12, as on a desktop).
struct InputAction {
  bool ends = false;
  int terminal = 0;  // the virtual terminal to switch to, 0 for none
};

// The keys held, as the presses and releases come: Ctrl and Alt (either
// one of each) with a function key ask for that virtual terminal. Pure.
class KeyChords {
 public:
  // One key or button: `value` 1 when pressed, 0 when released, 2 when the
  // keyboard repeats it.
  InputAction Key(unsigned code, int value);
  // Every key up, as after the seat was away: what was let go meanwhile
  // was never seen.
  void Forget() { ctrl_ = alt_ = 0; }

 private:
  unsigned ctrl_ = 0;  // bit 0 the left key, bit 1 the right one
  unsigned alt_ = 0;
};

class InputDevices {
 public:
  virtual ~InputDevices() = default;
  // The one descriptor to poll for all of them.
  virtual int Fd() const = 0;
  // Every event there is, and what the keys ask for: the end where any
  // press ends it, else the last switch asked for.
  virtual InputAction Read() = 0;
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
