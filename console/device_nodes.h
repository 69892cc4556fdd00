// The device nodes there are of one kind, by a glob pattern such as
// "/dev/dri/card[0-9]*", in glob's order; none where none matches.
#ifndef PELCOR_CONSOLE_DEVICE_NODES_H
#define PELCOR_CONSOLE_DEVICE_NODES_H

#include <string>
#include <vector>

namespace console {

std::vector<std::string> DeviceNodes(const char* pattern);

}  // namespace console

#endif
