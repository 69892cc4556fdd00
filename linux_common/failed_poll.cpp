/*
 * Reports a failed poll's errno as one stderr line and yields status 1.
 */
#include "linux_common/failed_poll.h"

#include <cstdio>
#include <cstring>

namespace linux_common {

int EndOnFailedPoll(int error) {
  std::fprintf(stderr, "pelcor: cannot wait for events: %s\n", std::strerror(error));
  return 1;
}

}  // namespace linux_common
