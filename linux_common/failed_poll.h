// Every front end waits for its events in poll(). Where poll itself fails
// (not interrupted by a signal, which is only a wake-up), nothing more can
// be waited for: the program ends the one way, whichever screen it runs on.
#ifndef PELCOR_LINUX_COMMON_FAILED_POLL_H
#define PELCOR_LINUX_COMMON_FAILED_POLL_H

namespace linux_common {

// Says on one line that waiting for events failed, with `error` (errno);
// returns the program's status, 1.
int EndOnFailedPoll(int error);

}  // namespace linux_common

#endif
