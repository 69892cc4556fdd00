// When a burst of changes is followed: once they have paused for the quiet
// time, and in a stream that never pauses, at the longest wait after its
// first change; each front end with its own numbers.
#include "linux_common/change_burst.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using linux_common::BurstClock;
using linux_common::BurstTiming;
using linux_common::ChangeBurst;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The display server's numbers, and the kernel's hotplugs'.
constexpr BurstTiming kX11 = {milliseconds(20), milliseconds(250)};
constexpr BurstTiming kConsole = {milliseconds(100), milliseconds(500)};

TEST(ChangeBurst, FollowsAfterAPauseOrAtTheLatestAfterTheFirstChange) {
  const BurstClock::time_point t0{};
  struct Case {
    const char* what;
    BurstTiming timing;
    std::vector<int> changes;  // ms after t0
    int asked;                 // ms after t0
    int wait;
  } cases[] = {
      {"nothing told", kConsole, {}, 0, -1},
      {"one change, just come", kConsole, {0}, 0, 100},
      {"one change, part of the pause gone", kConsole, {0}, 40, 60},
      {"one change, the pause over", kConsole, {0}, 100, 0},
      {"long after the pause", kConsole, {0}, 900, 0},
      {"a later change starts the pause again", kConsole, {0, 80}, 100, 80},
      {"a stream that never pauses: the longest wait holds", kConsole, {0, 90, 180, 270, 360, 450}, 460, 40},
      {"a stream past the longest wait: now", kConsole, {0, 90, 180, 270, 360, 450, 540}, 540, 0},
      {"the server's burst, just come", kX11, {0}, 0, 20},
      {"the server's burst still coming", kX11, {0, 10}, 12, 18},
      {"quiet a millisecond short", kX11, {0, 10}, 29, 1},
      {"quiet for the quiet time", kX11, {0, 10}, 30, 0},
      {"a stream near the longest wait waits no longer than it", kX11, {0, 100, 200, 240}, 245, 5},
      {"a stream at the longest wait", kX11, {0, 100, 200, 245}, 250, 0},
  };
  for (const Case& c : cases) {
    ChangeBurst burst(c.timing);
    for (int at : c.changes) burst.Note(t0 + milliseconds(at));
    EXPECT_EQ(burst.MillisecondsToWait(t0 + milliseconds(c.asked)), c.wait) << c.what;
  }
}

TEST(ChangeBurst, AWaitIsRoundedUpSoThatTheWakeUpNeverComesEarly) {
  const BurstClock::time_point t0{};
  EXPECT_EQ(linux_common::WaitBeforeFollowing(kX11, t0, t0, t0 + microseconds(19001)), milliseconds(1));
  EXPECT_EQ(linux_common::WaitBeforeFollowing(kX11, t0, t0, t0 + microseconds(19999)), milliseconds(1));
  EXPECT_EQ(linux_common::WaitBeforeFollowing(kX11, t0, t0, t0 + microseconds(20000)), milliseconds(0));
}

TEST(ChangeBurst, AFollowedBurstLeavesNothingAndTheNextStartsAnew) {
  const BurstClock::time_point t0{};
  ChangeBurst burst(kConsole);
  burst.Note(t0);
  burst.Followed();
  EXPECT_EQ(burst.MillisecondsToWait(t0 + milliseconds(1000)), -1);
  // The next burst's longest wait counts from its own first change.
  burst.Note(t0 + milliseconds(2000));
  burst.Note(t0 + milliseconds(2450));
  EXPECT_EQ(burst.MillisecondsToWait(t0 + milliseconds(2460)), 40);
}

}  // namespace
