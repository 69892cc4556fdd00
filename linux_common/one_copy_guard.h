// One copy of the program a seat or a display: a socket bound (never
// listening: no one connects to it) to a name in the abstract namespace.
// Binding is atomic, so of two copies started together exactly one gets
// it, and the kernel drops it with the process however that ends
// (`kill -9` included), leaving no file anywhere.
#ifndef PELCOR_LINUX_COMMON_ONE_COPY_GUARD_H
#define PELCOR_LINUX_COMMON_ONE_COPY_GUARD_H

#include <string>

namespace linux_common {

class OneCopyGuard {
 public:
  enum class Result { kTaken, kHeldByAnother, kFailed };
  OneCopyGuard() = default;
  ~OneCopyGuard();
  OneCopyGuard(const OneCopyGuard&) = delete;
  OneCopyGuard& operator=(const OneCopyGuard&) = delete;

  // Held until the guard is destroyed. kFailed for a name that cannot be
  // bound (empty, or longer than a socket's address holds) or a socket the
  // system refuses: it says nothing of another copy.
  Result Take(const std::string& name);

 private:
  int socket_ = -1;
};

}  // namespace linux_common

#endif
