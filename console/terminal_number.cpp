#include "console/terminal_number.h"

#include <cstdlib>
#include <sstream>

namespace console {

namespace {

// The virtual terminals' character devices: major 4, minors 1 to 63 (0 is
// /dev/tty0, the active one; from 64 on, the serial ports).
constexpr long kTerminalMajor = 4;
constexpr long kMostTerminals = 63;

}  // namespace

int ControllingVirtualTerminal(const std::string& procStat) {
  // The command's name, in parentheses, may hold spaces and parentheses of
  // its own: the fields are counted from the last closing one.
  const std::size_t end = procStat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(procStat.substr(end + 1));
  std::string state;
  long parent = 0;
  long group = 0;
  long session = 0;
  long terminal = 0;
  if (!(fields >> state >> parent >> group >> session >> terminal)) return 0;
  const long major = (terminal >> 8) & 0xFFF;
  const long minor = (terminal & 0xFF) | ((terminal >> 12) & 0xFFF00);
  if (major != kTerminalMajor || minor < 1 || minor > kMostTerminals) return 0;
  return static_cast<int>(minor);
}

}  // namespace console
