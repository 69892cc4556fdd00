/*
 * Exercises DrawSideBySide, which takes a picture count, a thread count, a draw callback and a
 * show callback, and UsableCpus. The draw callback's result reaches the show callback as its bool.
 * The threaded tests make draws wait on a shared mutex and condition variable until another
 * callback has made progress, so overlap is proved by the handshake and not by timing. The last
 * test narrows the CPU affinity and puts it back.
 */
#include "linux_common/side_by_side.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace linux_common {
namespace {

TEST(SideBySide, OneThreadDrawsAndShowsEachInTurnOnTheCallersThread) {
  // Zero and negative thread counts must behave just like one thread.
  for (int threads : {1, 0, -3}) {
    // The extra -1 keeps showing picture 0 distinct from drawing it: picture 0 logs 0 then -1,
    // picture 2 logs 2 then -3.
    std::vector<int> events;  // +i drawn, -i - 1 shown
    const std::thread::id caller = std::this_thread::get_id();
    DrawSideBySide(
        4, threads,
        [&](std::size_t i) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          events.push_back(static_cast<int>(i));
          return i != 2;
        },
        [&](std::size_t i, bool drawn) {
          EXPECT_EQ(drawn, i != 2);
          events.push_back(-static_cast<int>(i) - 1);
        });
    // Picture 2 reports failure, yet it is still shown and picture 3 still follows.
    EXPECT_EQ(events, (std::vector<int>{0, -1, 1, -2, 2, -3, 3, -4})) << threads << " threads";
  }
}

// Waits, up to ten seconds, until `wanted` is true; whether it came.
template <typename Wanted>
bool WaitFor(std::mutex* lock, std::condition_variable* changed, Wanted wanted) {
  // The caller must not already hold the mutex. The predicate runs with it held, so it may read
  // the guarded state but must not lock again. On a timeout the result is the predicate's last
  // value, so a missing event fails the test instead of hanging it.
  std::unique_lock<std::mutex> hold(*lock);
  return changed->wait_for(hold, std::chrono::seconds(10), wanted);
}

TEST(SideBySide, SeveralThreadsDrawAtOnceAndEveryPictureIsShownOnceOnTheCallersThread) {
  constexpr std::size_t kPictures = 9;
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  int mostAtOnce = 0;
  bool metBeside = true;
  std::vector<std::atomic<int>> drawn(kPictures);
  std::vector<int> shown(kPictures, 0);
  // Elements of vector<bool> may share a byte, so this is written only from the show callback, on
  // one thread.
  std::vector<bool> results(kPictures, false);
  DrawSideBySide(
      kPictures, 3,
      [&](std::size_t i) {
        {
          const std::lock_guard<std::mutex> hold(lock);
          // The maximum never falls, so a waiter still sees 2 even if the other draw has already
          // finished.
          mostAtOnce = std::max(mostAtOnce, ++running);
          changed.notify_all();
        }
        // The first two are drawn at the same time: each waits for the
        // other to have started.
        if (i < 2 && !WaitFor(&lock, &changed, [&] { return mostAtOnce >= 2; })) metBeside = false;
        ++drawn[i];
        const std::lock_guard<std::mutex> hold(lock);
        --running;
        return i % 3 != 0;
      },
      [&](std::size_t i, bool ok) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(drawn[i].load(), 1) << "shown before it was drawn";
        ++shown[i];
        results[i] = ok;
      });
  EXPECT_TRUE(metBeside) << "the first two pictures were not drawn side by side";
  EXPECT_LE(mostAtOnce, 3);
  for (std::size_t i = 0; i < kPictures; ++i) {
    EXPECT_EQ(drawn[i].load(), 1) << i;
    EXPECT_EQ(shown[i], 1) << i;
    EXPECT_EQ(results[i], i % 3 != 0) << i;
  }
}

TEST(SideBySide, APictureDoneFirstIsShownWhileOneListedBeforeItIsStillDrawn) {
  std::mutex lock;
  std::condition_variable changed;
  bool secondShown = false;
  std::vector<std::size_t> order;
  // Two threads are needed: picture 0 holds one until picture 1 has been drawn and shown through
  // the other.
  DrawSideBySide(
      2, 2,
      [&](std::size_t i) {
        // The first is still being drawn until the second has been shown.
        if (i == 0) WaitFor(&lock, &changed, [&] { return secondShown; });
        return true;
      },
      [&](std::size_t i, bool) {
        order.push_back(i);
        const std::lock_guard<std::mutex> hold(lock);
        // Set under the mutex, so the change cannot slip between the waiter's check and its sleep.
        if (i == 1) secondShown = true;
        changed.notify_all();
      });
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 0}));
}

TEST(SideBySide, WhatIsWatchedIsReadOnTheCallersThreadWhilePicturesAreStillDrawn) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable changed;
  int readyCalls = 0;
  bool heldTillRead = false;
  // The second picture is still being drawn until the byte written after
  // the first one was shown has been read.
  DrawSideBySide(
      2, 2,
      [&](std::size_t i) {
        if (i == 1) heldTillRead = WaitFor(&lock, &changed, [&] { return readyCalls > 0; });
        return true;
      },
      [&](std::size_t i, bool) {
        if (i == 0) EXPECT_EQ(write(pipeFds[1], "x", 1), 1);
      },
      {pipeFds[0], [&] {
         EXPECT_EQ(std::this_thread::get_id(), caller);
         char byte = 0;
         // Takes the only byte out, leaving the pipe empty; hence exactly one call is expected
         // below.
         EXPECT_EQ(read(pipeFds[0], &byte, 1), 1);
         const std::lock_guard<std::mutex> hold(lock);
         ++readyCalls;
         changed.notify_all();
       }});
  EXPECT_TRUE(heldTillRead) << "nothing was read while the second picture was drawn";
  EXPECT_EQ(readyCalls, 1);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(SideBySide, TheCpusAreTheOnesTheProcessMayRunOn) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(UsableCpus(), CPU_COUNT(&before));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // A mismatch here does not end the test, so the affinity is still restored for whatever runs
  // later on this thread.
  EXPECT_EQ(UsableCpus(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

}  // namespace
}  // namespace linux_common
