#include "console/input_devices.h"

#include <linux/input-event-codes.h>

namespace console {

bool EndsProgram(unsigned code, bool pressed) {
  return pressed && (code == KEY_ESC || code == BTN_LEFT);
}

}  // namespace console
