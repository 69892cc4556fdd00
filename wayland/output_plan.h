// How one output's pixels are shown: the pattern's size in device pixels,
// and how the surface is scaled so that each of its pixels is one of the
// output's. Pure arithmetic on what the compositor reports.
#ifndef PELCOR_WAYLAND_OUTPUT_PLAN_H
#define PELCOR_WAYLAND_OUTPUT_PLAN_H

#include <string>

#include "linux_common/notice_board.h"

namespace wayland {

// What the compositor says about an output.
struct OutputReport {
  int modeWidth = 0;  // the current mode, before the transform
  int modeHeight = 0;
  // The mode flagged preferred, the panel's own; 0 when none is.
  int preferredWidth = 0;
  int preferredHeight = 0;
  int transform = 0;  // wl_output.transform
  int scale = 1;      // wl_output.scale: an integer, rounded up when fractional
  // xdg-output's logical size, or 0 when the compositor gives none.
  int logicalWidth = 0;
  int logicalHeight = 0;
  // wp_fractional_scale_v1's preferred scale in 120ths, or 0 when unknown.
  int preferredScale120 = 0;
};

struct OutputPlan {
  // The pattern's size: the mode, turned the way the output shows it.
  int deviceWidth = 0;
  int deviceHeight = 0;
  // wl_surface.set_buffer_scale.
  int bufferScale = 1;
  // Where a viewport is needed, the surface's size in logical pixels.
  bool useViewport = false;
  int viewportWidth = 0;
  int viewportHeight = 0;
  // False when the compositor cannot map the buffer one to one onto the
  // output's pixels; `why` then says so in a few words.
  bool exact = true;
  std::string why;
  // False when the compositor's numbers are beyond any output (a side of
  // 0, or above kLargestSide): there is nothing to draw, and not exact.
  bool drawable = true;
};

// The largest side of an output's mode or logical size that is drawn, and
// the largest wl_output scale taken as given (another is taken as 1).
constexpr int kLargestSide = 32767;
constexpr int kLargestScale = 16;

// Whether the surface can have a viewport is the compositor's choice.
OutputPlan PlanOutput(const OutputReport& report, bool haveViewporter);

// The notice of the output `name`'s mode against its native one, which the
// monitor's scaler smears: the mode before the transform against the mode
// flagged preferred.
linux_common::Notice ModeNotice(const std::string& name, const OutputReport& report);

}  // namespace wayland

#endif
