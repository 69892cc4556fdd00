/*
 * Turns facts already gathered about an X output into notices on what may alter the pattern on its
 * way to the monitor. OutputNotices combines the name test, the scaling test and the shared
 * linux_common notices into one list, while VidModeRampNotice covers a whole screen. The functions
 * here keep no state between calls.
 */
#include "x11/alterations.h"

#include <string>

namespace x11 {

namespace {

int PopCount(unsigned long bits) {
  int count = 0;
  // Each round clears the lowest set bit, so 0xF800 takes five rounds.
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

constexpr linux_common::GammaTable kCrtcRamp = {"a gamma ramp is loaded", "the gamma ramp"};
constexpr linux_common::GammaTable kVidModeRamp = {"an XF86VidMode gamma ramp is loaded",
                                                   "the XF86VidMode gamma ramp"};

}  // namespace

bool IsIdentityTransform(const int matrix[3][3]) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // 65536 is 1.0 in 16.16 fixed point; the match must be exact.
      if (matrix[row][column] != (row == column ? 65536 : 0)) return false;
    }
  }
  return true;
}

bool ScaledByServer(const OutputFacts& output) {
  // A quarter turn swaps the sides: a 1920x1080 mode then needs a 1080x1920 crtc to count as
  // unscaled.
  const int width = output.quarterTurned ? output.mode.height : output.mode.width;
  const int height = output.quarterTurned ? output.mode.width : output.mode.height;
  return !output.identityTransform || output.crtc.width != width || output.crtc.height != height;
}

int ColourBits(int depth, unsigned long redMask, unsigned long greenMask, unsigned long blueMask) {
  const unsigned long masks = redMask | greenMask | blueMask;
  // Masks 0xF800, 0x07E0 and 0x001F give 16; without masks the depth has to serve.
  return masks != 0 ? PopCount(masks) : depth;
}

bool IsXwaylandOutput(const std::string& name) {
  // Searching from position 0 backwards matches only a prefix.
  return name.rfind("XWAYLAND", 0) == 0;
}

std::vector<Notice> OutputNotices(const OutputFacts& output) {
  const std::string who = "monitor " + output.name;
  std::vector<Notice> notices;
  if (IsXwaylandOutput(output.name)) {
    notices.push_back({"xwayland " + output.name,
                       "pelcor: " + who +
                           " is shown through Xwayland: the compositor may resample the picture; the Wayland "
                           "program is exact there (run pelcor with WAYLAND_DISPLAY set)",
                       ""});
  } else {
    notices.push_back(linux_common::GammaNotice(who, kCrtcRamp, output.ramp));
  }
  if (output.hasPreferred)
    notices.push_back(linux_common::NativeModeNotice(who, output.mode, output.preferred));
  // Added even when nothing is scaled, with an empty first text.
  notices.push_back({"scaled " + output.name,
                     ScaledByServer(output) ? "pelcor: " + who + ": the X server scales the picture (" +
                                                  linux_common::SizeText(output.crtc) + " shown in a " +
                                                  linux_common::SizeText(output.mode) +
                                                  " mode): its one-pixel lines are resampled"
                                            : "",
                     "pelcor: " + who + ": the X server no longer scales the picture"});
  return notices;
}

Notice VidModeRampNotice(int screen, RampKind ramp) {
  return linux_common::GammaNotice("screen " + std::to_string(screen), kVidModeRamp, ramp);
}

}  // namespace x11
