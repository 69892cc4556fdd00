// The console front end's module entry: the last one tried, it always
// gives the program's status.
#include "console/console_program.h"
#include "linux_common/front_end_module.h"

int pelcor_front_end_run(int endingSignalFd) {
  return console::RunOnConsole(endingSignalFd);
}
