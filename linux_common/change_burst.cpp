/*
 * Keeps just the first and last times of a burst, and works out from them the wait left at each
 * query.
 */
#include "linux_common/change_burst.h"

#include <algorithm>

namespace linux_common {

std::chrono::milliseconds WaitBeforeFollowing(const BurstTiming& timing, BurstClock::time_point first,
                                              BurstClock::time_point last, BurstClock::time_point now) {
  // With quiet 200 and longestWait 1000, changes at 0 and 900 give 1000, not 1100.
  const BurstClock::time_point followAt = std::min(last + timing.quiet, first + timing.longestWait);
  if (now >= followAt) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(followAt - now);
}

void ChangeBurst::Note(BurstClock::time_point now) {
  // Stays put until Followed(), so a steady stream cannot push the longest wait back.
  if (!pending_) first_ = now;
  last_ = now;
  pending_ = true;
}

int ChangeBurst::MillisecondsToWait(BurstClock::time_point now) const {
  if (!pending_) return -1;
  return static_cast<int>(WaitBeforeFollowing(timing_, first_, last_, now).count());
}

}  // namespace linux_common
