// When a burst of hotplugs is followed: after a pause, or at the latest a
// fixed time after its first event.
#include "console/hotplug_burst.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using console::HotplugBurst;
using std::chrono::milliseconds;

TEST(ConsoleHotplugBurst, FollowsAfterAPauseOrAtTheLatestAfterTheFirstEvent) {
  const HotplugBurst::Clock::time_point t0{};
  struct Case {
    const char* what;
    std::vector<int> events;  // ms after t0
    int asked;                // ms after t0
    int wait;
  } cases[] = {
      {"nothing told", {}, 0, -1},
      {"one event, just come", {0}, 0, 100},
      {"one event, part of the pause gone", {0}, 40, 60},
      {"one event, the pause over", {0}, 100, 0},
      {"a later event starts the pause again", {0, 80}, 100, 80},
      {"a stream that never pauses: the latest time holds", {0, 90, 180, 270, 360, 450}, 460, 40},
      {"a stream past the latest time: now", {0, 90, 180, 270, 360, 450, 540}, 540, 0},
  };
  for (const Case& c : cases) {
    HotplugBurst burst;
    for (int at : c.events) burst.Note(t0 + milliseconds(at));
    EXPECT_EQ(burst.MillisecondsToWait(t0 + milliseconds(c.asked)), c.wait) << c.what;
  }
}

TEST(ConsoleHotplugBurst, AFollowedBurstLeavesNothingAndTheNextStartsAnew) {
  const HotplugBurst::Clock::time_point t0{};
  HotplugBurst burst;
  burst.Note(t0);
  burst.Followed();
  EXPECT_EQ(burst.MillisecondsToWait(t0 + milliseconds(1000)), -1);
  // The next burst's latest time counts from its own first event.
  burst.Note(t0 + milliseconds(2000));
  burst.Note(t0 + milliseconds(2450));
  EXPECT_EQ(burst.MillisecondsToWait(t0 + milliseconds(2460)), 40);
}

}  // namespace
