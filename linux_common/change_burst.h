// When the program follows a burst of changes that the system tells of (a
// display server's change events, the kernel's hotplugs): once they have
// paused for the quiet time, and at the latest the longest wait after the
// first of them, so that a stream that never pauses is followed all the
// same. Each front end has its own numbers, for what its system sends.
// Pure: the time is passed in.
#ifndef PELCOR_LINUX_COMMON_CHANGE_BURST_H
#define PELCOR_LINUX_COMMON_CHANGE_BURST_H

#include <chrono>

namespace linux_common {

using BurstClock = std::chrono::steady_clock;

struct BurstTiming {
  std::chrono::milliseconds quiet;
  std::chrono::milliseconds longestWait;
};

// How long to wait, at `now`, before following the changes of a burst
// whose first change came at `first` and its last at `last`: 0 to follow
// them now; rounded up to the millisecond, so that a wake-up never comes
// early.
std::chrono::milliseconds WaitBeforeFollowing(const BurstTiming& timing, BurstClock::time_point first,
                                              BurstClock::time_point last, BurstClock::time_point now);

// The changes told of that the program has not followed yet.
class ChangeBurst {
 public:
  explicit ChangeBurst(BurstTiming timing) : timing_(timing) {}

  // One change, come at `now`.
  void Note(BurstClock::time_point now);
  // How many milliseconds to wait before following: -1 with nothing to
  // follow, 0 to follow now.
  int MillisecondsToWait(BurstClock::time_point now) const;
  // The changes so far are followed.
  void Followed() { pending_ = false; }

 private:
  BurstTiming timing_;
  bool pending_ = false;
  BurstClock::time_point first_;
  BurstClock::time_point last_;
};

}  // namespace linux_common

#endif
