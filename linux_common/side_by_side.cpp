#include "linux_common/side_by_side.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace linux_common {

int UsableCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::max(1, CPU_COUNT(&cpus));
}

namespace {

void InTurn(std::size_t from, std::size_t count, const std::function<bool(std::size_t)>& draw,
            const std::function<void(std::size_t, bool)>& show) {
  for (std::size_t i = from; i < count; ++i) show(i, draw(i));
}

}  // namespace

void DrawSideBySide(std::size_t count, int threads, const std::function<bool(std::size_t)>& draw,
                    const std::function<void(std::size_t, bool)>& show) {
  const std::size_t workers = std::min(count, static_cast<std::size_t>(std::max(threads, 1)));
  if (workers <= 1) {
    InTurn(0, count, draw, show);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::condition_variable doneChanged;
  std::deque<std::pair<std::size_t, bool>> done;
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      const bool drawn = draw(i);
      const std::lock_guard<std::mutex> hold(lock);
      done.emplace_back(i, drawn);
      doneChanged.notify_one();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those there are draw the rest; with
    // none, the pictures are drawn here, in turn.
    if (pool.empty()) {
      InTurn(0, count, draw, show);
      return;
    }
  }
  for (std::size_t shown = 0; shown < count; ++shown) {
    std::pair<std::size_t, bool> finished;
    {
      std::unique_lock<std::mutex> hold(lock);
      doneChanged.wait(hold, [&] { return !done.empty(); });
      finished = done.front();
      done.pop_front();
    }
    show(finished.first, finished.second);
  }
  for (std::thread& thread : pool) thread.join();
}

}  // namespace linux_common
