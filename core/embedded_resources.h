// The program's resources as the build found them: the resource script and
// the files it names, built into the programs that draw the pattern outside
// Windows, so that they read nothing from the source tree wherever they are
// installed.
#ifndef PELCOR_CORE_EMBEDDED_RESOURCES_H
#define PELCOR_CORE_EMBEDDED_RESOURCES_H

#include <map>
#include <string>

// The script's path among the files.
extern const char kEmbeddedResourceScript[];
// Every file by its path, as softgdi::Settings::resourceFiles takes
// them.
std::map<std::string, std::string> EmbeddedResourceFiles();

#endif
