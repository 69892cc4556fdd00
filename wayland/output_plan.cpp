#include "wayland/output_plan.h"

namespace wayland {

namespace {

// Fractional scales come in 120ths, the unit of wp_fractional_scale_v1;
// a compositor that reports none still scales by a ratio of that kind when
// it can scale exactly at all.
constexpr int kScaleUnits = 120;

bool UsableSide(int side) {
  return side > 0 && side <= kLargestSide;
}

// A plan that draws nothing, with the line that says why.
OutputPlan NotDrawn(OutputPlan plan, const std::string& why) {
  plan.exact = false;
  plan.drawable = false;
  plan.why = why;
  return plan;
}

bool TurnsSideways(int transform) {
  // 90 and 270 degrees, flipped or not, are the odd transforms.
  return (transform & 1) != 0;
}

// Whether `device` pixels are `logical` ones times a whole number of
// 120ths, the same in both directions; that number in `units`.
bool EvenRatio(int deviceWidth, int deviceHeight, int logicalWidth, int logicalHeight, int* units) {
  const long long widthUnits = static_cast<long long>(deviceWidth) * kScaleUnits;
  const long long heightUnits = static_cast<long long>(deviceHeight) * kScaleUnits;
  if (widthUnits % logicalWidth != 0 || heightUnits % logicalHeight != 0) return false;
  if (widthUnits / logicalWidth != heightUnits / logicalHeight) return false;
  *units = static_cast<int>(widthUnits / logicalWidth);
  return true;
}

// A fractional scale: the buffer at the device size of `plan`, shown over
// the output's logical size by a viewport; exact where the compositor's
// preferred scale (in 120ths, 0 where unknown), or else the ratio of the
// sizes, maps the one onto the other.
OutputPlan PlanFraction(OutputPlan plan, int logicalWidth, int logicalHeight, int preferredScale120) {
  plan.useViewport = true;
  plan.viewportWidth = logicalWidth;
  plan.viewportHeight = logicalHeight;
  const std::string sizes = "its logical size " + linux_common::SizeText({logicalWidth, logicalHeight});
  const std::string pixels = linux_common::SizeText({plan.deviceWidth, plan.deviceHeight});
  int units = 0;
  if (preferredScale120 > 0) {
    if (static_cast<long long>(logicalWidth) * preferredScale120 !=
            static_cast<long long>(plan.deviceWidth) * kScaleUnits ||
        static_cast<long long>(logicalHeight) * preferredScale120 !=
            static_cast<long long>(plan.deviceHeight) * kScaleUnits) {
      plan.exact = false;
      plan.why =
          sizes + " at scale " + std::to_string(preferredScale120) + "/120 is not " + pixels + " pixels";
    }
  } else if (!EvenRatio(plan.deviceWidth, plan.deviceHeight, logicalWidth, logicalHeight, &units)) {
    plan.exact = false;
    plan.why = sizes + " does not scale evenly to its " + pixels +
               " pixels; a scale that divides the mode evenly shows it exactly";
  }
  return plan;
}

}  // namespace

OutputPlan PlanOutput(const OutputReport& report, bool haveViewporter) {
  OutputPlan plan;
  const bool sideways = TurnsSideways(report.transform);
  plan.deviceWidth = sideways ? report.modeHeight : report.modeWidth;
  plan.deviceHeight = sideways ? report.modeWidth : report.modeHeight;
  const int integerScale = report.scale >= 1 && report.scale <= kLargestScale ? report.scale : 1;
  if (!UsableSide(plan.deviceWidth) || !UsableSide(plan.deviceHeight)) {
    return NotDrawn(plan,
                    "it reports a mode of " + linux_common::SizeText({report.modeWidth, report.modeHeight}));
  }

  int logicalWidth = report.logicalWidth;
  int logicalHeight = report.logicalHeight;
  if (logicalWidth == 0 && logicalHeight == 0) {
    // Without xdg-output the output is its pixels over its integer scale.
    logicalWidth = plan.deviceWidth / integerScale;
    logicalHeight = plan.deviceHeight / integerScale;
  }
  if (!UsableSide(logicalWidth) || !UsableSide(logicalHeight)) {
    return NotDrawn(plan,
                    "it reports a logical size of " + linux_common::SizeText({logicalWidth, logicalHeight}));
  }

  // A whole scale: the buffer's pixels are the output's, scaled down.
  for (int scale = 1; scale <= integerScale; ++scale) {
    if (logicalWidth * scale == plan.deviceWidth && logicalHeight * scale == plan.deviceHeight) {
      plan.bufferScale = scale;
      return plan;
    }
  }

  if (!haveViewporter) {
    plan.bufferScale = integerScale;
    plan.exact = false;
    plan.why = "it is scaled by a fraction and the compositor offers no viewport";
    return plan;
  }
  return PlanFraction(plan, logicalWidth, logicalHeight, report.preferredScale120);
}

linux_common::Notice ModeNotice(const std::string& name, const OutputReport& report) {
  return linux_common::NativeModeNotice("output " + name, {report.modeWidth, report.modeHeight},
                                        {report.preferredWidth, report.preferredHeight});
}

}  // namespace wayland
