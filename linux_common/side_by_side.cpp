#include "linux_common/side_by_side.h"

#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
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
                    const std::function<void(std::size_t, bool)>& show, const WhileWaiting& waiting) {
  const std::size_t workers = std::min(count, static_cast<std::size_t>(std::max(threads, 1)));
  if (workers <= 1) {
    InTurn(0, count, draw, show);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::condition_variable doneChanged;
  std::deque<std::pair<std::size_t, bool>> done;
  // With something to watch, the workers also wake the calling thread's
  // poll; without an eventfd it waits on the condition alone.
  const int wake = waiting.fd >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      const bool drawn = draw(i);
      const std::lock_guard<std::mutex> hold(lock);
      done.emplace_back(i, drawn);
      doneChanged.notify_one();
      if (wake >= 0) {
        const std::uint64_t one = 1;
        // A full counter is a wake-up already.
        (void)!write(wake, &one, sizeof one);
      }
    }
  };
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those there are draw the rest; with
    // none, the pictures are drawn here, in turn.
    if (pool.empty()) {
      if (wake >= 0) close(wake);
      InTurn(0, count, draw, show);
      return;
    }
  }
  bool watching = wake >= 0;
  const auto take = [&](std::pair<std::size_t, bool>* finished) {
    if (done.empty()) return false;
    *finished = done.front();
    done.pop_front();
    return true;
  };
  for (std::size_t shown = 0; shown < count; ++shown) {
    std::pair<std::size_t, bool> finished;
    for (;;) {
      std::unique_lock<std::mutex> hold(lock);
      if (!watching) {
        doneChanged.wait(hold, [&] { return !done.empty(); });
        take(&finished);
        break;
      }
      if (take(&finished)) break;
      hold.unlock();
      // A picture finished after the look above has written `wake` since.
      pollfd fds[2] = {{wake, POLLIN, 0}, {waiting.fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        watching = errno == EINTR;
        continue;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t woken;
        (void)!read(wake, &woken, sizeof woken);
      }
      if ((fds[1].revents & POLLIN) != 0) waiting.ready();
      // A connection gone is the event loop's to find; here it is only no
      // longer watched.
      if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) watching = false;
    }
    show(finished.first, finished.second);
  }
  for (std::thread& thread : pool) thread.join();
  if (wake >= 0) close(wake);
}

}  // namespace linux_common
