// How each output's pixels are shown: the pattern's size, the buffer's
// scale, the viewport, and which outputs cannot be shown exactly.
#include "wayland/output_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wayland::OutputPlan;
using wayland::OutputReport;
using wayland::PlanOutput;

// mode, transform, wl_output scale, xdg-output logical size, preferred
// fractional scale in 120ths.
OutputReport Report(int modeWidth, int modeHeight, int transform, int scale, int logicalWidth,
                    int logicalHeight, int preferred120 = 0) {
  // The preferred mode is not set here, so these reports say nothing of a native mode; the mode
  // notice's test fills its own.
  OutputReport report;
  report.modeWidth = modeWidth;
  report.modeHeight = modeHeight;
  // Numbered as in wl_output: 1, 3 and 5 include a quarter turn, 4 is a flip alone. The mode is
  // given unturned and the logical size already turned, so 1920x1080 turned by 1 goes with a
  // logical 1080x1920.
  report.transform = transform;
  report.scale = scale;
  report.logicalWidth = logicalWidth;
  report.logicalHeight = logicalHeight;
  // 180 is a scale of 1.5, as 180 / 120. The default of 0 gives no preferred scale, and the plan
  // then has to rest on the mode, the logical size and the integer scale.
  report.preferredScale120 = preferred120;
  return report;
}

// An exact plan takes one of two ways. Where the logical size times a whole scale gives the device
// size, the buffer's scale does it alone: 1280x800 at 2 is 2560x1600. Otherwise the buffer stays
// at scale 1 and a viewport shows it at the logical size: 2400x1500 over 1600x1000 is 1.5, and the
// reported 2 would ask for 3200x2000.
TEST(WaylandOutputPlan, EachOutputShowsItsDevicePixelsOneToOne) {
  struct Case {
    const char* name;
    OutputReport report;
    bool viewporter;
    // The device size is the mode after the turn: 2560x1600 turned by 3 is drawn as 1600x2560,
    // which at scale 2 fills the logical 800x1280.
    int deviceWidth, deviceHeight, bufferScale;
    bool viewport;
    // In logical units. The zeros in rows without a viewport are fillers that no check reads.
    int viewportWidth, viewportHeight;
  };
  const Case cases[] = {
      {"unscaled", Report(1920, 1080, 0, 1, 1920, 1080), true, 1920, 1080, 1, false, 0, 0},
      {"scale 2", Report(2560, 1600, 0, 2, 1280, 800), true, 2560, 1600, 2, false, 0, 0},
      {"scale 3", Report(3840, 2160, 0, 3, 1280, 720), true, 3840, 2160, 3, false, 0, 0},
      {"scale 2 with no xdg-output", Report(3840, 2160, 0, 2, 0, 0), false, 3840, 2160, 2, false, 0, 0},
      // A fractional scale is reported rounded up; the logical size tells.
      {"scale 1.5", Report(2400, 1500, 0, 2, 1600, 1000), true, 2400, 1500, 1, true, 1600, 1000},
      {"scale 1.25", Report(1920, 1200, 0, 2, 1536, 960), true, 1920, 1200, 1, true, 1536, 960},
      {"scale 4/3", Report(2560, 1440, 0, 2, 1920, 1080), true, 2560, 1440, 1, true, 1920, 1080},
      {"scale 1.5 as the compositor prefers it", Report(2400, 1500, 0, 2, 1600, 1000, 180), true, 2400, 1500,
       1, true, 1600, 1000},
      // Turned a quarter either way, flipped or not, the output is portrait.
      {"turned 90", Report(1920, 1080, 1, 1, 1080, 1920), true, 1080, 1920, 1, false, 0, 0},
      {"turned 270 at scale 2", Report(2560, 1600, 3, 2, 800, 1280), true, 1600, 2560, 2, false, 0, 0},
      {"flipped and turned 90", Report(1920, 1080, 5, 1, 1080, 1920), true, 1080, 1920, 1, false, 0, 0},
      {"flipped only", Report(1920, 1080, 4, 1, 1920, 1080), true, 1920, 1080, 1, false, 0, 0},
      {"turned 90 at scale 1.5", Report(2400, 1500, 1, 2, 1000, 1600), true, 1500, 2400, 1, true, 1000, 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputPlan plan = PlanOutput(c.report, c.viewporter);
    EXPECT_TRUE(plan.exact) << plan.why;
    EXPECT_EQ(plan.deviceWidth, c.deviceWidth);
    EXPECT_EQ(plan.deviceHeight, c.deviceHeight);
    EXPECT_EQ(plan.bufferScale, c.bufferScale);
    EXPECT_EQ(plan.useViewport, c.viewport);
    // Without a viewport its size has no meaning, so the plan may leave anything there.
    if (c.viewport) {
      EXPECT_EQ(plan.viewportWidth, c.viewportWidth);
      EXPECT_EQ(plan.viewportHeight, c.viewportHeight);
    }
  }
}

// Being inexact is not being undrawable: the plan still carries a device size to draw at, and its
// reason quotes the numbers that do not fit.
TEST(WaylandOutputPlan, SaysWhyAnOutputCannotBeExact) {
  struct Case {
    const char* name;
    OutputReport report;
    bool viewporter;
    // Only this part is looked for, so the rest of the sentence can be reworded, but the numbers
    // or words quoted here have to stay in it.
    const char* because;  // a part of the reason
  };
  // The misses in numbers: 1706 times 1.5 is 2559, one short of 2560. 666 times 180/120 is 999 and
  // times 181/120 about 1004.6, so no step of a 120th reaches 1000. 1600 times 181/120 is about
  // 2413, not 2400. The last row's 1.5 would be exact with a viewport.
  const Case cases[] = {
      // The compositor truncates 2560x1600 / 1.5 to 1706x1066.
      {"truncated logical size", Report(2560, 1600, 0, 2, 1706, 1066), true, "1706x1066"},
      // The same ratio both ways, but no scale maps 666 pixels onto 1000.
      {"even ratio, uneven scale", Report(1000, 1000, 0, 2, 666, 666), true, "666x666"},
      {"preferred scale that misses", Report(2400, 1500, 0, 2, 1600, 1000, 181), true, "181/120"},
      {"no viewport for a fraction", Report(2400, 1500, 0, 2, 1600, 1000), false, "no viewport"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputPlan plan = PlanOutput(c.report, c.viewporter);
    EXPECT_FALSE(plan.exact);
    EXPECT_NE(plan.why.find(c.because), std::string::npos) << plan.why;
    // It is still covered, by a buffer of its device size.
    EXPECT_EQ(plan.deviceWidth, c.report.modeWidth);
    // This holds because no row here is turned; a row with a quarter turn would need the mode's
    // sides swapped.
    EXPECT_EQ(plan.deviceHeight, c.report.modeHeight);
  }
}

// A mode needs both sides above zero and within the largest side. A logical size of 0x0 is
// different: beside a good mode it only means that none was reported, and the plan goes on, but a
// single zero side, a negative one or one too large is refused.
TEST(WaylandOutputPlan, NumbersBeyondAnyOutputAreNotDrawn) {
  struct Case {
    const char* name;
    OutputReport report;
    const char* because;
  };
  const Case cases[] = {
      {"no mode", Report(0, 0, 0, 1, 0, 0), "a mode of 0x0"},
      {"no mode, with a logical size", Report(0, 0, 0, 1, 1920, 1080), "a mode of 0x0"},
      {"a mode of no height", Report(1920, 0, 0, 1, 1920, 1080), "a mode of 1920x0"},
      {"a negative mode", Report(-1920, 1080, 0, 1, 1920, 1080), "a mode of -1920x1080"},
      {"a mode beyond any output", Report(32768, 1080, 0, 1, 32768, 1080), "a mode of 32768x1080"},
      {"a logical size of no width", Report(1920, 1080, 0, 1, 0, 1080), "a logical size of 0x1080"},
      {"a logical size beyond any output", Report(1920, 1080, 0, 1, 1920, 40000),
       "a logical size of 1920x40000"},
      {"a negative logical size", Report(1920, 1080, 0, 1, -1920, -1080), "a logical size of -1920x-1080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The viewporter is there in every row, so its absence cannot be what makes the plan fail.
    const OutputPlan plan = PlanOutput(c.report, true);
    EXPECT_FALSE(plan.drawable);
    EXPECT_FALSE(plan.exact);
    EXPECT_NE(plan.why.find(c.because), std::string::npos) << plan.why;
  }
  // The largest side is still drawn.
  const OutputPlan largest =
      PlanOutput(Report(wayland::kLargestSide, 1080, 0, 1, wayland::kLargestSide, 1080), true);
  // The bound is inclusive: a side of exactly kLargestSide passes both as mode and as logical
  // size.
  EXPECT_TRUE(largest.drawable);
  EXPECT_TRUE(largest.exact) << largest.why;
}

// A bad scale does not make the output undrawable, as a bad mode does. It falls back to 1 and is
// not clamped to the largest, so kLargestScale + 1 gives 1.
TEST(WaylandOutputPlan, AScaleBeyondAnyOutputIsTakenAsOne) {
  struct Case {
    const char* name;
    int scale;
    int bufferScale;
  };
  const Case cases[] = {
      {"scale 2", 2, 2},
      {"the largest scale", wayland::kLargestScale, wayland::kLargestScale},
      {"0", 0, 1},
      {"negative", -3, 1},
      {"one above the largest", wayland::kLargestScale + 1, 1},
      {"the largest 32-bit number", 2147483647, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without xdg-output the logical size comes from the scale; with no
    // viewport a fraction keeps the integer scale.
    const OutputPlan plan = PlanOutput(Report(3840, 2160, 0, c.scale, 0, 0), false);
    EXPECT_TRUE(plan.drawable);
    EXPECT_EQ(plan.deviceWidth, 3840);
    EXPECT_EQ(plan.bufferScale, c.bufferScale);
  }
  // A scale that overflowed the logical size times the scale, with the
  // logical size given: the whole-scale search ends at once.
  const OutputPlan huge = PlanOutput(Report(3840, 2160, 0, 2147483647, 1920, 1080), true);
  // 3840x2160 over 1920x1080 is exactly 2, yet the plan is expected to get there through the
  // viewport, as the reported scale is of no use.
  EXPECT_TRUE(huge.exact) << huge.why;
  EXPECT_TRUE(huge.useViewport);
}

// The viewport is what makes the surface fit. A 2560x1600 buffer without one would take 2560x1600
// logical units at scale 1, more than the output has, or 1280x800 at scale 2, which leaves part of
// it bare.
TEST(WaylandOutputPlan, AnInexactFractionStillFillsTheLogicalSize) {
  const OutputPlan plan = PlanOutput(Report(2560, 1600, 0, 2, 1706, 1066), true);
  EXPECT_TRUE(plan.useViewport);
  EXPECT_EQ(plan.viewportWidth, 1706);
  EXPECT_EQ(plan.viewportHeight, 1066);
  EXPECT_EQ(plan.bufferScale, 1);
}

TEST(WaylandOutputPlan, SaysWhenTheModeIsNotThePreferredOne) {
  struct Case {
    const char* name;
    // A preferred size of 0x0 means that no mode was flagged, so there is nothing to compare and
    // no line.
    int width, height, preferredWidth, preferredHeight;
    std::string line;
  };
  // Both sides count: 1920x1200 against 1920x1080 has the same width and still gets its line.
  const Case cases[] = {
      {"the preferred mode", 1920, 1080, 1920, 1080, ""},
      {"no mode flagged preferred", 1280, 720, 0, 0, ""},
      {"a smaller mode", 1600, 900, 1920, 1080,
       "pelcor: output DP-1: the mode is 1600x900, not the native 1920x1080: the monitor scales the pattern "
       "and "
       "smears its one-pixel lines"},
      {"as wide, less high", 1920, 1200, 1920, 1080,
       "pelcor: output DP-1: the mode is 1920x1200, not the native 1920x1080: the monitor scales the pattern "
       "and "
       "smears its one-pixel lines"},
  };
  for (const Case& c : cases) {
    OutputReport report;
    report.modeWidth = c.width;
    report.modeHeight = c.height;
    report.preferredWidth = c.preferredWidth;
    report.preferredHeight = c.preferredHeight;
    EXPECT_EQ(wayland::ModeNotice("DP-1", report).line, c.line) << c.name;
  }
  // The same condition gives an empty line and a filled end line: the notice carries the words for
  // the trouble being over while the mode is the preferred one.
  OutputReport back;
  back.modeWidth = 2560;
  back.modeHeight = 1440;
  back.preferredWidth = 2560;
  back.preferredHeight = 1440;
  EXPECT_EQ(wayland::ModeNotice("DP-1", back).endLine,
            "pelcor: output DP-1: back at the native mode 2560x1440");
}

}  // namespace
