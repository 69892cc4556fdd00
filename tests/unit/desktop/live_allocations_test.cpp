// The count of live allocations that the clean-end checks rely on: if it
// missed a block, a leak on any of the program's paths would pass unseen.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "desktop/simulation.h"

namespace {

struct Node {
  Node* next = nullptr;
  int value = 0;
};

TEST(LiveAllocations, CountsWhatNothrowNewGaveUntilDeleteFreesIt) {
  desktop::StartMachine({});
  ASSERT_EQ(desktop::LiveAllocations(), 0);
  Node* first = new (std::nothrow) Node;
  Node* second = new (std::nothrow) Node;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(desktop::LiveAllocations(), 2);
  delete first;
  EXPECT_EQ(desktop::LiveAllocations(), 1);
  delete second;
  EXPECT_EQ(desktop::LiveAllocations(), 0);
}

TEST(LiveAllocations, OtherAllocationsAreNotTheProgramsAndDoNotCount) {
  desktop::StartMachine({});
  auto owned = std::make_unique<Node>();
  const std::string text(1000, 'x');
  EXPECT_EQ(desktop::LiveAllocations(), 0);
  Node* kept = new (std::nothrow) Node;
  owned.reset();
  EXPECT_EQ(desktop::LiveAllocations(), 1);
  delete kept;
  EXPECT_EQ(desktop::LiveAllocations(), 0);
}

TEST(LiveAllocations, AFailedAllocationGivesNothingToCount) {
  desktop::StartMachine({});
  desktop::FailCall(desktop::Api::NothrowNew, 1);
  EXPECT_EQ(new (std::nothrow) Node, nullptr);
  EXPECT_EQ(desktop::LiveAllocations(), 0);
}

TEST(LiveAllocations, ANewProcessStartsFromNone) {
  desktop::StartMachine({});
  Node* leaked = new (std::nothrow) Node;
  ASSERT_EQ(desktop::LiveAllocations(), 1);
  desktop::StartNewProcess();
  EXPECT_EQ(desktop::LiveAllocations(), 0);
  delete leaked;  // freed all the same, so the sanitizers see no leak
  EXPECT_EQ(desktop::LiveAllocations(), 0);
}

}  // namespace
