// What the program's arguments ask of it. The program takes no settings:
// it asks only for help or its version, or runs.
#ifndef PELCOR_NATIVE_COMMAND_LINE_H
#define PELCOR_NATIVE_COMMAND_LINE_H

namespace native {

enum class Request { kRun, kHelp, kVersion, kMisuse };

// argv as main() receives it, the program's name first.
Request ReadCommandLine(int argc, const char* const* argv);

// Answers a request other than kRun on standard output or standard error,
// and gives the exit status: 0 for help and the version, 2 for misuse.
int Answer(Request request);

}  // namespace native

#endif
