/*
 * Builds the display's socket path from two strings, then names the guard by that file's device
 * and inode numbers.
 */
#include "wayland/guard_name.h"

#include <sys/stat.h>

#include <cstdio>

namespace wayland {

std::string DisplaySocketPath(const char* waylandDisplay, const char* runtimeDir) {
  std::string name = waylandDisplay != nullptr && *waylandDisplay != '\0' ? waylandDisplay : "wayland-0";
  // An absolute name is already the whole path, so runtimeDir plays no part.
  if (name[0] == '/') return name;
  return std::string(runtimeDir != nullptr ? runtimeDir : "") + "/" + name;
}

std::string GuardName(const std::string& socketPath) {
  struct stat status = {};
  // stat follows symbolic links, so a link and its target give one name.
  if (stat(socketPath.c_str(), &status) != 0) return std::string();
  // With 64-bit numbers the longest name takes 15 + 16 + 1 + 16 characters and a terminator, 49
  // bytes.
  char name[64];
  std::snprintf(name, sizeof name, "pelcor-wayland-%llx-%llx", static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  return name;
}

}  // namespace wayland
