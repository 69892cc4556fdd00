// Which presses end the program on the console, from libinput and from the
// event devices alike: Esc and the left button, pressed.
#include "console/input_devices.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

namespace {

TEST(ConsoleInput, EscAndTheLeftButtonPressedEndIt) {
  struct Case {
    const char* what;
    unsigned code;
    bool pressed;
    bool ends;
  } cases[] = {
      {"Esc pressed", KEY_ESC, true, true},
      {"Esc released", KEY_ESC, false, false},
      {"the left button pressed", BTN_LEFT, true, true},
      {"the left button released", BTN_LEFT, false, false},
      {"the right button", BTN_RIGHT, true, false},
      {"the middle button", BTN_MIDDLE, true, false},
      {"Enter", KEY_ENTER, true, false},
      {"Q", KEY_Q, true, false},
      {"a touch", BTN_TOUCH, true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(console::EndsProgram(c.code, c.pressed), c.ends) << c.what;
}

// The chords of a desktop's keyboard: Ctrl and Alt, either of each, with
// F1 to F12 switch to that virtual terminal; nothing else does.
TEST(ConsoleInput, CtrlAltAndAFunctionKeySwitchTheTerminal) {
  struct Press {
    unsigned code;
    int value;  // 1 pressed, 0 released, 2 repeated
  };
  struct Case {
    const char* what;
    std::vector<Press> keys;
    int terminal;  // asked for by the last key
    bool ends;
  } cases[] = {
      {"Ctrl+Alt+F2", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_F2, 1}}, 2, false},
      {"the right Ctrl and Alt, F12", {{KEY_RIGHTCTRL, 1}, {KEY_RIGHTALT, 1}, {KEY_F12, 1}}, 12, false},
      {"Ctrl+Alt+F10", {{KEY_LEFTCTRL, 1}, {KEY_RIGHTALT, 1}, {KEY_F10, 1}}, 10, false},
      {"Ctrl+Alt+F11", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_F11, 1}}, 11, false},
      {"the function key released", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_F2, 0}}, 0, false},
      {"the function key repeated", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_F2, 2}}, 0, false},
      {"Alt+F2 alone", {{KEY_LEFTALT, 1}, {KEY_F2, 1}}, 0, false},
      {"Ctrl+F2 alone", {{KEY_LEFTCTRL, 1}, {KEY_F2, 1}}, 0, false},
      {"Ctrl let go first", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_LEFTCTRL, 0}, {KEY_F3, 1}}, 0, false},
      {"one Ctrl let go, the other held",
       {{KEY_LEFTCTRL, 1}, {KEY_RIGHTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_LEFTCTRL, 0}, {KEY_F3, 1}},
       3,
       false},
      {"a repeated Ctrl still held",
       {{KEY_LEFTCTRL, 1}, {KEY_LEFTCTRL, 2}, {KEY_LEFTALT, 1}, {KEY_F4, 1}},
       4,
       false},
      {"Ctrl+Alt+another key", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_DELETE, 1}}, 0, false},
      {"Ctrl+C", {{KEY_LEFTCTRL, 1}, {KEY_C, 1}}, 0, false},
      {"Ctrl+Alt+Esc still ends it", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_ESC, 1}}, 0, true},
  };
  for (const Case& c : cases) {
    console::KeyChords chords;
    console::InputAction last;
    for (const Press& press : c.keys) last = chords.Key(press.code, press.value);
    EXPECT_EQ(last.terminal, c.terminal) << c.what;
    EXPECT_EQ(last.ends, c.ends) << c.what;
  }
  // Keys held when the seat went away are not taken as held when it comes
  // back: their release was never seen.
  console::KeyChords chords;
  chords.Key(KEY_LEFTCTRL, 1);
  chords.Key(KEY_LEFTALT, 1);
  chords.Forget();
  EXPECT_EQ(chords.Key(KEY_F2, 1).terminal, 0);
}

}  // namespace
