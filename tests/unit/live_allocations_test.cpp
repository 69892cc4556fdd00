// The count of live allocations that the clean-end checks rely on: if it
// missed a block, a leak on any of the program's paths would pass unseen.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "hostwin32/simulation.h"

namespace {

struct Node {
  Node* next = nullptr;
  int value = 0;
};

TEST(LiveAllocations, CountsWhatNothrowNewGaveUntilDeleteFreesIt) {
  hostwin32::StartMachine({});
  ASSERT_EQ(hostwin32::LiveAllocations(), 0);
  Node* first = new (std::nothrow) Node;
  Node* second = new (std::nothrow) Node;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(hostwin32::LiveAllocations(), 2);
  delete first;
  EXPECT_EQ(hostwin32::LiveAllocations(), 1);
  delete second;
  EXPECT_EQ(hostwin32::LiveAllocations(), 0);
}

TEST(LiveAllocations, OtherAllocationsAreNotTheProgramsAndDoNotCount) {
  hostwin32::StartMachine({});
  auto owned = std::make_unique<Node>();
  const std::string text(1000, 'x');
  EXPECT_EQ(hostwin32::LiveAllocations(), 0);
  Node* kept = new (std::nothrow) Node;
  owned.reset();
  EXPECT_EQ(hostwin32::LiveAllocations(), 1);
  delete kept;
  EXPECT_EQ(hostwin32::LiveAllocations(), 0);
}

TEST(LiveAllocations, AFailedAllocationGivesNothingToCount) {
  hostwin32::StartMachine({});
  hostwin32::FailCall(hostwin32::Api::NothrowNew, 1);
  EXPECT_EQ(new (std::nothrow) Node, nullptr);
  EXPECT_EQ(hostwin32::LiveAllocations(), 0);
}

TEST(LiveAllocations, ANewProcessStartsFromNone) {
  hostwin32::StartMachine({});
  Node* leaked = new (std::nothrow) Node;
  ASSERT_EQ(hostwin32::LiveAllocations(), 1);
  hostwin32::StartNewProcess();
  EXPECT_EQ(hostwin32::LiveAllocations(), 0);
  delete leaked;  // freed all the same, so the sanitizers see no leak
  EXPECT_EQ(hostwin32::LiveAllocations(), 0);
}

}  // namespace
