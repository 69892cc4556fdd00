// Whether a gamma ramp leaves the picture as it is drawn: the one rule by
// which every front end that can read a ramp (an X server's, a CRTC's
// gamma LUT) tells a loaded one from the identity. Pure.
#ifndef PELCOR_LINUX_COMMON_GAMMA_RAMP_H
#define PELCOR_LINUX_COMMON_GAMMA_RAMP_H

#include <vector>

namespace linux_common {

enum class RampKind {
  kIdentity,  // each entry within one step of the straight line
  kAltered,   // a ramp that bends or tints the picture
  kUnknown,   // nothing can be told from it: never said to alter anything
};

// One channel's ramp of 16-bit entries, of any length: the identity where
// every entry lies within one step of the straight line, or within one
// 16-bit unit where a step is less. A ramp with fewer than two
// entries, all zeros (as an X server that has never been given one keeps
// it) or that falls anywhere is unknown; so is a set whose channels differ
// in length.
RampKind ClassifyChannel(const std::vector<unsigned short>& ramp);
RampKind ClassifyRamp(const std::vector<unsigned short>& red, const std::vector<unsigned short>& green,
                      const std::vector<unsigned short>& blue);

}  // namespace linux_common

#endif
