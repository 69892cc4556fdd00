#include "wayland/output_description.h"

#include <wayland-client-protocol.h>

namespace wayland {

namespace {

// From version 3 on, wl_output.done closes xdg-output's changes too, and
// xdg-output's own done is no longer sent.
constexpr int kXdgOutputDoneFolded = 3;

DescriptionStep WithoutXdgOutput(DescriptionEvent event) {
  return event == DescriptionEvent::kOutputDone ? DescriptionStep::kDescribed : DescriptionStep::kWait;
}

DescriptionStep FoldedIntoOutputDone(DescriptionState& state, DescriptionEvent event) {
  if (event == DescriptionEvent::kLogicalSize) state.logicalSizeHeard = true;
  if (event != DescriptionEvent::kOutputDone) return DescriptionStep::kWait;
  // The xdg-output is asked for after the output is bound, so the first
  // done may come before any of its events: the one after them counts.
  return state.logicalSizeHeard ? DescriptionStep::kDescribed : DescriptionStep::kWait;
}

// Before version 3 each part ends with a done of its own, and a change
// that touches both sends both, in an order of the compositor's choosing.
// Whatever it sends for one change it sends before it answers a sync asked
// after the first done, so the answer closes the change.
DescriptionStep TwoDones(DescriptionState& state, DescriptionEvent event) {
  switch (event) {
    case DescriptionEvent::kLogicalSize:
      state.logicalSizeHeard = true;
      return DescriptionStep::kWait;
    case DescriptionEvent::kOutputDone:
      state.outputDone = true;
      break;
    case DescriptionEvent::kXdgDone:
      state.xdgDone = true;
      break;
    case DescriptionEvent::kSynced:
      state.syncAsked = false;
      return state.outputDone && state.xdgDone ? DescriptionStep::kDescribed : DescriptionStep::kWait;
  }
  if (!state.outputDone || !state.xdgDone || state.syncAsked) return DescriptionStep::kWait;
  state.syncAsked = true;
  return DescriptionStep::kAskSync;
}

}  // namespace

DescriptionStep TakeDescriptionEvent(DescriptionState& state, DescriptionEvent event, int xdgOutputVersion) {
  if (xdgOutputVersion <= 0) return WithoutXdgOutput(event);
  if (xdgOutputVersion >= kXdgOutputDoneFolded) return FoldedIntoOutputDone(state, event);
  return TwoDones(state, event);
}

void TakeMode(OutputReport& report, std::uint32_t flags, int width, int height) {
  // A change of mode brings the current one only: the preferred mode heard
  // before stays the panel's own.
  if ((flags & WL_OUTPUT_MODE_PREFERRED) != 0) {
    report.preferredWidth = width;
    report.preferredHeight = height;
  }
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  report.modeWidth = width;
  report.modeHeight = height;
}

}  // namespace wayland
