// SIGINT, SIGTERM and SIGHUP as something to poll: each signal writes a byte to a
// pipe whose reading end the event loops watch beside their connection.
#ifndef PELCOR_NATIVE_ENDING_SIGNALS_H
#define PELCOR_NATIVE_ENDING_SIGNALS_H

namespace native {

// The pipe's reading end, or -1 with errno set.
int InstallEndingSignals();

}  // namespace native

#endif
