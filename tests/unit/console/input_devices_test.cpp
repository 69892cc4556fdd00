// Which presses end the program on the console, from libinput and from the
// event devices alike: Esc and the left button, pressed.
#include "console/input_devices.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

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

}  // namespace
