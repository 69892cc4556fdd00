/*
 * Takes the nearer of two deadlines: 10 ms after the last change and 245 after the first leave 5.
 */
#include "x11/quiet_time.h"

#include <algorithm>

namespace x11 {

long MillisecondsBeforeFollowing(long sinceFirstChangeMs, long sinceLastChangeMs) {
  const long untilQuiet = kQuietMs - sinceLastChangeMs;
  const long untilLongestWait = kLongestWaitMs - sinceFirstChangeMs;
  return std::max(0L, std::min(untilQuiet, untilLongestWait));
}

}  // namespace x11
