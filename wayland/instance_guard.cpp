/*
 * Derives a name from the display socket's device and inode, and holds it by keeping a socket
 * bound to it for the guard's lifetime.
 */
#include "wayland/instance_guard.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace wayland {

std::string DisplaySocketPath(const char* waylandDisplay, const char* runtimeDir) {
  // Unset and empty both mean wayland-0; an absolute name is used as it stands, without the
  // runtime directory.
  std::string name = waylandDisplay != nullptr && *waylandDisplay != '\0' ? waylandDisplay : "wayland-0";
  if (name[0] == '/') return name;
  return std::string(runtimeDir != nullptr ? runtimeDir : "") + "/" + name;
}

std::string GuardName(const std::string& socketPath) {
  struct stat status = {};
  if (stat(socketPath.c_str(), &status) != 0) return std::string();
  char name[64];
  std::snprintf(name, sizeof name, "pelcor-wayland-%llx-%llx", static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  return name;
}

InstanceGuard::Result InstanceGuard::Take(const std::string& name) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A leading zero byte puts the name in the abstract namespace.
  if (name.empty() || name.size() + 1 > sizeof address.sun_path) return Result::kFailed;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // Abstract names are not zero-terminated: every byte within the length counts, so passing the
  // full structure size would bind a different, zero-padded name.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

  socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return Result::kFailed;
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0) return Result::kTaken;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close(socket_);
  // Back to -1 so that the destructor does not close the descriptor a second time.
  socket_ = -1;
  return error == EADDRINUSE ? Result::kHeldByAnother : Result::kFailed;
}

InstanceGuard::~InstanceGuard() {
  if (socket_ >= 0) close(socket_);
}

}  // namespace wayland
