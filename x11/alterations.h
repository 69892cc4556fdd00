// What the X server does to the picture after the program has handed it
// over: a loaded gamma ramp, a mode that is not the monitor's own, fewer
// than 24 bits, a picture scaled by the server, Xwayland. Pure arithmetic
// and wording on what the server reports, and the bookkeeping that says
// each line once when it is found and again when it changes or ends.
#ifndef PELCOR_X11_ALTERATIONS_H
#define PELCOR_X11_ALTERATIONS_H

#include <map>
#include <string>
#include <vector>

#include "core/gamma_ramp.h"

namespace x11 {

// A ramp is told from the identity by the core's one rule.
using pelcor::RampKind;

struct ModeSize {
  int width = 0;
  int height = 0;
};

// What the server says of one lit output.
struct OutputFacts {
  std::string name;
  RampKind ramp = RampKind::Unknown;
  ModeSize mode;
  bool hasPreferred = false;  // whether the output lists a preferred mode
  ModeSize preferred;
  bool identityTransform = true;
  ModeSize crtc;  // the CRTC's size on the screen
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

// One condition the program watches: `line` while it holds (empty while it
// does not), `endLine` once it no longer does.
struct Notice {
  std::string key;
  std::string line;
  std::string endLine;
};

// The notices for one output. Under Xwayland (outputs named XWAYLAND…)
// the ramp is kept but never applied, so it is left out, and the line
// that says the compositor may resample takes its place.
std::vector<Notice> OutputNotices(const OutputFacts& output);
// The screen's XF86VidMode ramp, a store apart from RandR's on Xorg.
Notice VidModeRampNotice(int screen, RampKind ramp);
Notice ColourBitsNotice(int bits);

bool IsXwaylandOutput(const std::string& name);

// What has been said so far. Update takes every notice as it is now and
// returns the lines to say: a line when its condition is found or changes,
// the end line when it ends. A condition no longer listed (its monitor
// gone, its ramp unknown) is forgotten without a word.
class NoticeBoard {
 public:
  std::vector<std::string> Update(const std::vector<Notice>& now);

 private:
  std::map<std::string, std::string> said_;
};

}  // namespace x11

#endif
