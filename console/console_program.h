// The native program on the bare console: every monitor of every DRM card
// covered by the pattern, with no display server, until Esc on a keyboard,
// a left click on a pointer, or SIGINT, SIGTERM or SIGHUP.
#ifndef PELCOR_CONSOLE_CONSOLE_PROGRAM_H
#define PELCOR_CONSOLE_CONSOLE_PROGRAM_H

namespace console {

// Runs on the cards in /dev/dri through the seat, ending when a byte can be
// read from `endingSignalFd`, and gives the exit status. The text console
// is shown again however it ends.
int RunOnConsole(int endingSignalFd);

}  // namespace console

#endif
