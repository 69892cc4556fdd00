// One copy a Wayland display. The guard is a socket bound (never listening:
// no one connects to it) to a name in the abstract namespace, after the
// display's socket: binding it is atomic, so of two copies started together
// exactly one gets it, and the kernel drops it with the process, however
// that ends, leaving no file.
#ifndef PELCOR_WAYLAND_INSTANCE_GUARD_H
#define PELCOR_WAYLAND_INSTANCE_GUARD_H

#include <string>

namespace wayland {

// The guard's name for the display whose socket is at `socketPath`: the
// socket file's identity, so that two spellings of one path are one
// display and a compositor started anew on the same path is another.
// Empty when the socket cannot be looked at.
std::string GuardName(const std::string& socketPath);

// Where libwayland finds the display named by WAYLAND_DISPLAY.
std::string DisplaySocketPath(const char* waylandDisplay, const char* runtimeDir);

class InstanceGuard {
 public:
  enum class Result { kTaken, kHeldByAnother, kFailed };
  InstanceGuard() = default;
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  Result Take(const std::string& name);

 private:
  int socket_ = -1;
};

}  // namespace wayland

#endif
