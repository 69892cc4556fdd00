#include "console/input_devices.h"

#include <linux/input-event-codes.h>

namespace console {

bool EndsProgram(unsigned code, bool pressed) {
  return pressed && (code == KEY_ESC || code == BTN_LEFT);
}

namespace {

// The virtual terminal a function key stands for, 0 for any other key.
int FunctionKeyTerminal(unsigned code) {
  if (code >= KEY_F1 && code <= KEY_F10) return static_cast<int>(code - KEY_F1) + 1;
  if (code == KEY_F11) return 11;
  if (code == KEY_F12) return 12;
  return 0;
}

// Sets or clears `bit` of `held` as the key is pressed or released; a
// repeat changes nothing.
void Hold(unsigned* held, unsigned bit, int value) {
  if (value == 1) *held |= bit;
  if (value == 0) *held &= ~bit;
}

}  // namespace

InputAction KeyChords::Key(unsigned code, int value) {
  InputAction action;
  switch (code) {
    case KEY_LEFTCTRL:
      Hold(&ctrl_, 1, value);
      break;
    case KEY_RIGHTCTRL:
      Hold(&ctrl_, 2, value);
      break;
    case KEY_LEFTALT:
      Hold(&alt_, 1, value);
      break;
    case KEY_RIGHTALT:
      Hold(&alt_, 2, value);
      break;
    default:
      action.ends = EndsProgram(code, value == 1);
      if (value == 1 && ctrl_ != 0 && alt_ != 0) action.terminal = FunctionKeyTerminal(code);
      break;
  }
  return action;
}

}  // namespace console
