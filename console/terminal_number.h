// Which virtual terminal is the program's controlling terminal, from the
// tty_nr field of /proc/self/stat: a user who may not open /dev/tty0 may
// still hold the virtual terminal they logged in at. Pure.
#ifndef PELCOR_CONSOLE_TERMINAL_NUMBER_H
#define PELCOR_CONSOLE_TERMINAL_NUMBER_H

#include <string>

namespace console {

// The number N of /dev/ttyN (1 to 63), or 0 where the controlling
// terminal is none, another kind (a serial line, a pseudo-terminal of
// ssh) or the text cannot be read.
int ControllingVirtualTerminal(const std::string& procStat);

}  // namespace console

#endif
