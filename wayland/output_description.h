// When an output's description is whole: the rules of wl_output and
// xdg-output for telling that the compositor has said all of a change, and
// which of the modes it lists is the output's size. Pure bookkeeping on the
// events, so that an output is drawn once a change, at its new size.
#ifndef PELCOR_WAYLAND_OUTPUT_DESCRIPTION_H
#define PELCOR_WAYLAND_OUTPUT_DESCRIPTION_H

#include <cstdint>

#include "wayland/output_plan.h"

namespace wayland {

// The events that bear on whether a description is whole.
enum class DescriptionEvent {
  kLogicalSize,  // xdg-output's logical size
  kOutputDone,   // wl_output.done
  kXdgDone,      // zxdg_output_v1.done
  kSynced,       // the answer to a wl_display.sync asked for by kAskSync
};

enum class DescriptionStep {
  kWait,       // more is to come
  kAskSync,    // ask the compositor for a sync, and wait for its answer
  kDescribed,  // the description is whole: show the output as it now is
};

// What has been heard of one output so far.
struct DescriptionState {
  bool logicalSizeHeard = false;
  bool outputDone = false;
  bool xdgDone = false;
  bool syncAsked = false;
};

// Takes one event. `xdgOutputVersion` is the version of the output's
// xdg-output, or 0 where there is none.
DescriptionStep TakeDescriptionEvent(DescriptionState& state, DescriptionEvent event, int xdgOutputVersion);

// wl_output.mode: the mode flagged current is the output's size; the
// others are only offered, whatever order they come in. The one flagged
// preferred is kept too.
void TakeMode(OutputReport& report, std::uint32_t flags, int width, int height);

}  // namespace wayland

#endif
