/*
 * Sorts the arguments into one request and answers those that need no display. ReadCommandLine
 * only classifies and prints nothing; Answer writes the text and gives the exit status.
 */
#include "native/command_line.h"

#include <cstdio>
#include <cstring>

#include "version.h"

namespace native {
namespace {

constexpr const char* kUsage = "usage: pelcor [--help | --version]\n";

// A bad call is a mistake in a script as often as at a prompt: the status
// tells the two outcomes apart, as getopt-based programs do.
constexpr int kMisuseStatus = 2;

}  // namespace

Request ReadCommandLine(int argc, const char* const* argv) {
  // Also covers an argc of 0, so argv[1] is read only when it exists.
  if (argc <= 1) return Request::kRun;
  // Options do not combine: "--help --version" makes argc 3 and is misuse.
  if (argc > 2) return Request::kMisuse;
  if (std::strcmp(argv[1], "--help") == 0) return Request::kHelp;
  if (std::strcmp(argv[1], "--version") == 0) return Request::kVersion;
  return Request::kMisuse;
}

int Answer(Request request) {
  switch (request) {
    case Request::kHelp:
      std::fputs(kUsage, stdout);
      std::fputs(
          "Covers every monitor with a pixel-exact test pattern; Esc or a left click\n"
          "ends it. It shows on the Wayland display that WAYLAND_DISPLAY names, else\n"
          "on the X display that DISPLAY names, and where neither answers on the\n"
          "console's monitors through DRM/KMS: started from a virtual terminal's\n"
          "login, as root or with seatd running, from any terminal or ssh.\n"
          "\n"
          "  --help     print this help and exit\n"
          "  --version  print the version and exit\n",
          stdout);
      return 0;
    case Request::kVersion:
      // The literals are joined at compile time, so PELCOR_VERSION_TEXT must itself be a string
      // literal.
      std::fputs("pelcor " PELCOR_VERSION_TEXT "\n", stdout);
      return 0;
    // kRun has no answer of its own; passed here, it gets the usage line on stderr and status 2,
    // like misuse.
    case Request::kRun:
    case Request::kMisuse:
      break;
  }
  std::fputs(kUsage, stderr);
  return kMisuseStatus;
}

}  // namespace native
