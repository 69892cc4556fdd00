/*
 * Expands the pattern with glob; any failure, no match included, gives an empty list, and globfree
 * runs either way.
 */
#include "console/device_nodes.h"

#include <glob.h>

namespace console {

std::vector<std::string> DeviceNodes(const char* pattern) {
  std::vector<std::string> paths;
  glob_t found = {};
  if (glob(pattern, 0, nullptr, &found) == 0) paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  globfree(&found);
  return paths;
}

}  // namespace console
