// When a burst of change events is followed: once the server has been quiet
// for the quiet time, and in a stream that never goes quiet, once the
// longest wait since its first change has passed.
#include "x11/quiet_time.h"

#include <gtest/gtest.h>

namespace {

using x11::kLongestWaitMs;
using x11::kQuietMs;
using x11::MillisecondsBeforeFollowing;

struct Case {
  const char* what;
  long sinceFirst;
  long sinceLast;
  long wait;
};

TEST(X11QuietTime, FollowsABurstOnceQuietAndAStreamAfterTheLongestWait) {
  const Case cases[] = {
      {"a change this moment waits the quiet time", 0, 0, kQuietMs},
      {"a burst still coming waits out the quiet time from its last change", 12, 2, kQuietMs - 2},
      {"quiet for less than the quiet time", 30, kQuietMs - 1, 1},
      {"quiet for the quiet time", 30, kQuietMs, 0},
      {"quiet for longer", 400, 300, 0},
      {"a stream near the longest wait waits no longer than it", kLongestWaitMs - 5, 0, 5},
      {"a stream that never went quiet, at the longest wait", kLongestWaitMs, 0, 0},
      {"a stream that never went quiet, past the longest wait", kLongestWaitMs + 100, 1, 0},
      {"a stream of a second", 1000, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MillisecondsBeforeFollowing(c.sinceFirst, c.sinceLast), c.wait) << c.what;
  }
}

}  // namespace
