#include "native/front_ends.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux_common/front_end_module.h"

namespace native {
namespace {

struct FrontEnd {
  // In PELCOR_FRONT_END_DIR, relative to the program's own folder.
  const char* module;
  const char* name;
  // Tried only where this names a display; null for the console.
  const char* displayVariable;
};

constexpr FrontEnd kFrontEnds[] = {
    {"pelcor-wayland.so", "Wayland", "WAYLAND_DISPLAY"},
    {"pelcor-x11.so", "X11", "DISPLAY"},
    {"pelcor-console.so", "console", nullptr},
};

bool NamesADisplay(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

using Entry = int (*)(int);

// The module's whole path, from the program's own file as the kernel has
// it, symbolic links resolved: a path of our own, so that neither
// LD_LIBRARY_PATH nor the working folder has a say in what is loaded.
bool ModulePath(const char* module, char* path, std::size_t size) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) {
    std::fprintf(stderr, "pelcor: cannot find the program's own file (/proc/self/exe): %s\n",
                 std::strerror(errno));
    return false;
  }
  self[length] = '\0';
  char* slash = std::strrchr(self, '/');
  if (slash != nullptr) *slash = '\0';
  const int written = std::snprintf(path, size, "%s/%s/%s", self, PELCOR_FRONT_END_DIR, module);
  if (written < 0 || static_cast<std::size_t>(written) >= size) {
    std::fprintf(stderr, "pelcor: the path of %s is too long\n", module);
    return false;
  }
  return true;
}

// Bound at once (RTLD_NOW), as the program itself is, so that a library
// missing a function fails here and not in the middle of the pattern.
Entry LoadFrontEnd(const FrontEnd& frontEnd) {
  char path[PATH_MAX];
  if (!ModulePath(frontEnd.module, path, sizeof(path))) return nullptr;
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "pelcor: cannot load the %s front end: %s\n", frontEnd.name, dlerror());
    return nullptr;
  }
  void* entry = dlsym(module, PELCOR_FRONT_END_ENTRY);
  if (entry == nullptr) {
    std::fprintf(stderr, "pelcor: the %s front end has no entry: %s\n", frontEnd.name, dlerror());
    return nullptr;
  }
  return reinterpret_cast<Entry>(entry);
}

}  // namespace

int RunFrontEnds(int endingSignalFd) {
  for (const FrontEnd& frontEnd : kFrontEnds) {
    if (frontEnd.displayVariable != nullptr && !NamesADisplay(frontEnd.displayVariable)) continue;
    const Entry run = LoadFrontEnd(frontEnd);
    if (run == nullptr) return 1;
    // A module that gave way stays loaded: unloading it would run its
    // libraries' destructors for nothing, and the program ends soon.
    const int status = run(endingSignalFd);
    if (status != linux_common::kDisplayNotReached) return status;
  }
  // The console always gives a status; nothing is left to try.
  return 1;
}

}  // namespace native
