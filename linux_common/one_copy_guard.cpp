/*
 * Claims a name by binding a socket to it, and holds the claim by keeping the descriptor open
 * until destruction.
 */
#include "linux_common/one_copy_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace linux_common {

OneCopyGuard::Result OneCopyGuard::Take(const std::string& name) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays zero: the name is abstract.
  if (name.empty() || name.size() + 1 > sizeof address.sun_path) return Result::kFailed;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // Counts the leading zero and the name, with no terminator: every byte within the length belongs
  // to an abstract name, so "ab" gives the offset plus 3.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return Result::kFailed;
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0) return Result::kTaken;
  // Read before close, which may overwrite errno.
  const bool held = errno == EADDRINUSE;
  close(socket_);
  socket_ = -1;
  return held ? Result::kHeldByAnother : Result::kFailed;
}

OneCopyGuard::~OneCopyGuard() {
  if (socket_ >= 0) close(socket_);
}

}  // namespace linux_common
