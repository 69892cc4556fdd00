// What the X server does to the picture after the program has handed it
// over: a loaded gamma ramp, a mode that is not the monitor's own, fewer
// than 24 bits, a picture scaled by the server, Xwayland. Pure arithmetic
// on what the server reports, and the notices it makes; the lines the
// Linux front ends share, and the board that says them, are
// linux_common's.
#ifndef PELCOR_X11_ALTERATIONS_H
#define PELCOR_X11_ALTERATIONS_H

#include <string>
#include <vector>

#include "linux_common/gamma_ramp.h"
#include "linux_common/notice_board.h"

namespace x11 {

using linux_common::Notice;
using linux_common::PixelSize;
using linux_common::RampKind;

// What the server says of one lit output.
struct OutputFacts {
  std::string name;
  RampKind ramp = RampKind::kUnknown;
  PixelSize mode;
  bool hasPreferred = false;  // whether the output lists a preferred mode
  PixelSize preferred;
  bool identityTransform = true;
  PixelSize crtc;  // the CRTC's size on the screen
  bool quarterTurned = false;
};

// A transform matrix in RandR's 16.16 fixed point.
bool IsIdentityTransform(const int matrix[3][3]);

// Whether the server scales the output's picture: a transform other than
// the identity, or a CRTC whose size on the screen is not its mode's.
bool ScaledByServer(const OutputFacts& output);

// The bits a pixel holds for colour: the masks' bits where the visual has
// them (TrueColor), else the depth.
int ColourBits(int depth, unsigned long redMask, unsigned long greenMask, unsigned long blueMask);

// The notices for one output. Under Xwayland (outputs named XWAYLAND…)
// the ramp is kept but never applied, so it is left out, and the line
// that says the compositor may resample takes its place.
std::vector<Notice> OutputNotices(const OutputFacts& output);
// The screen's XF86VidMode ramp, a store apart from RandR's on Xorg.
Notice VidModeRampNotice(int screen, RampKind ramp);

bool IsXwaylandOutput(const std::string& name);

}  // namespace x11

#endif
