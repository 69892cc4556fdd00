#include "x11/stray_error.h"

#include <cstdio>

namespace x11 {

namespace {

// The protocol's numbers (X11/X.h, X11/Xproto.h and MIT-SHM's minor code
// for its put), named here so that this file needs no X header.
constexpr int kBadDrawable = 9;
constexpr int kPutImage = 72;
constexpr int kStoreColors = 89;
constexpr int kShmPutImage = 3;

}  // namespace

bool LeavesAFalsePicture(const StrayError& error, int shmOpcode) {
  // No request has the opcode 0 that stands for no MIT-SHM.
  const bool put =
      error.requestCode == shmOpcode ? error.minorCode == kShmPutImage : error.requestCode == kPutImage;
  // A put into a window that another client has destroyed leaves nothing
  // to be mistaken: the monitor shows what lay under the window.
  if (put) return error.errorCode != kBadDrawable;
  return error.requestCode == kStoreColors;
}

std::string DescribeStrayError(const StrayError& error, bool ending) {
  const std::string request = error.requestName.empty() ? "request " + std::to_string(error.requestCode) +
                                                              "." + std::to_string(error.minorCode)
                                                        : error.requestName;
  char resource[32];
  std::snprintf(resource, sizeof(resource), "0x%lx", error.resource);
  std::string line = "pelcor: X error " + error.errorText + " in " + request + " on " + resource;
  if (ending) line += "; a monitor may not show the pattern as it is, so pelcor ends";
  return line + "\n";
}

}  // namespace x11
