// pelcor-render's command line.
#ifndef PELCOR_RENDER_OPTIONS_H
#define PELCOR_RENDER_OPTIONS_H

#include <string>

struct Options {
  bool help = false;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  std::string out;
  std::string approximate;
  bool layout = false;
};

// The synopsis line, which error messages repeat.
extern const char kSynopsis[];
// What --help prints.
std::string Usage();

// False, with `error` saying what is wrong in one line, for arguments that
// make no sense or ask for nothing.
bool ParseArguments(int argc, char** argv, Options& options, std::string& error);

#endif
