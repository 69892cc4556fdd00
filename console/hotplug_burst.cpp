#include "console/hotplug_burst.h"

#include <algorithm>

namespace console {

void HotplugBurst::Note(Clock::time_point now) {
  if (!pending_) first_ = now;
  pending_ = true;
  followAt_ = std::min(now + kQuietMs, first_ + kLatestMs);
}

int HotplugBurst::MillisecondsToWait(Clock::time_point now) const {
  if (!pending_) return -1;
  if (now >= followAt_) return 0;
  // Rounded up, so that the wake-up never comes a millisecond early.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(followAt_ - now).count());
}

}  // namespace console
