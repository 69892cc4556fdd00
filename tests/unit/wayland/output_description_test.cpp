// When an output counts as described: the events each version of
// xdg-output brings, in the orders compositors send them, and which mode
// is the output's size.
#include "wayland/output_description.h"

#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <string>
#include <vector>

namespace {

using wayland::DescriptionEvent;
using wayland::DescriptionState;
using wayland::DescriptionStep;
using wayland::OutputReport;
using wayland::TakeDescriptionEvent;
using wayland::TakeMode;

constexpr DescriptionEvent kSize = DescriptionEvent::kLogicalSize;
constexpr DescriptionEvent kOutputDone = DescriptionEvent::kOutputDone;
constexpr DescriptionEvent kXdgDone = DescriptionEvent::kXdgDone;
constexpr DescriptionEvent kSynced = DescriptionEvent::kSynced;

// The steps as letters, one an event: '.' wait, 'S' ask a sync, 'D'
// described.
std::string Steps(int xdgVersion, const std::vector<DescriptionEvent>& events) {
  DescriptionState state;
  std::string steps;
  for (DescriptionEvent event : events) {
    switch (TakeDescriptionEvent(state, event, xdgVersion)) {
      case DescriptionStep::kWait:
        steps += '.';
        break;
      case DescriptionStep::kAskSync:
        steps += 'S';
        break;
      case DescriptionStep::kDescribed:
        steps += 'D';
        break;
    }
  }
  return steps;
}

TEST(WaylandOutputDescription, DescribedOnceAChangeWhenEveryPartIsIn) {
  struct Case {
    const char* name;
    int xdgVersion;
    std::vector<DescriptionEvent> events;
    const char* steps;
  };
  const Case cases[] = {
      // No xdg-output: each wl_output.done closes a description.
      {"no xdg-output: bound, then a change", 0, {kOutputDone, kOutputDone}, "DD"},
      // Version 3: the first done comes before the xdg-output, asked for
      // after the bind, has said anything; the next one counts. Later
      // changes bring the logical size before their done.
      {"v3: an output bound or added", 3, {kOutputDone, kSize, kOutputDone}, "..D"},
      {"v3: a change after", 3, {kOutputDone, kSize, kOutputDone, kSize, kOutputDone}, "..D.D"},
      {"v3: an xdg-output done sent all the same is no description",
       3,
       {kSize, kXdgDone, kOutputDone},
       "..D"},
      // Versions 1 and 2: two dones a change, in either order; the answer
      // to a sync asked at the second closes it.
      {"v2: bound, wl_output first", 2, {kOutputDone, kSize, kXdgDone, kSynced}, "..SD"},
      {"v2: bound, xdg-output first", 2, {kSize, kXdgDone, kOutputDone, kSynced}, "..SD"},
      {"v1: bound", 1, {kOutputDone, kSize, kXdgDone, kSynced}, "..SD"},
      // A change: its first done asks for the sync; its second, arriving
      // before the answer, asks no other; drawn once, after both.
      {"v2: a change, wl_output's done first",
       2,
       {kOutputDone, kSize, kXdgDone, kSynced, kOutputDone, kSize, kXdgDone, kSynced},
       "..SDS..D"},
      {"v2: a change, xdg-output's done first",
       2,
       {kOutputDone, kSize, kXdgDone, kSynced, kSize, kXdgDone, kOutputDone, kSynced},
       "..SD.S.D"},
      // A change of one part only (an output moved in the layout): the
      // sync's answer closes it as well.
      {"v2: a change of the xdg-output only",
       2,
       {kOutputDone, kSize, kXdgDone, kSynced, kXdgDone, kSynced},
       "..SDSD"},
      // Two changes before the answer are one.
      {"v1: two changes before the answer",
       1,
       {kOutputDone, kXdgDone, kSynced, kOutputDone, kXdgDone, kOutputDone, kXdgDone, kSynced},
       ".SDS...D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Steps(c.xdgVersion, c.events), c.steps);
  }
}

TEST(WaylandOutputDescription, OnlyTheCurrentModeIsTheOutputsSize) {
  struct Mode {
    uint32_t flags;
    int width, height;
  };
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    int width, height;
    int preferredWidth, preferredHeight;
  };
  const uint32_t current = WL_OUTPUT_MODE_CURRENT;
  const uint32_t preferred = WL_OUTPUT_MODE_PREFERRED;
  const Case cases[] = {
      {"the current mode alone", {{current, 1920, 1080}}, 1920, 1080, 0, 0},
      {"a mode offered after the current one",
       {{current | preferred, 1920, 1080}, {0, 1280, 720}},
       1920,
       1080,
       1920,
       1080},
      {"a mode offered before the current one",
       {{preferred, 3840, 2160}, {current, 1280, 720}},
       1280,
       720,
       3840,
       2160},
      {"a new current mode replaces the old", {{current, 1920, 1080}, {current, 800, 600}}, 800, 600, 0, 0},
      // A change of mode sends the new current mode alone.
      {"the preferred mode stays through a change",
       {{current | preferred, 1920, 1080}, {0, 1600, 900}, {current, 1600, 900}},
       1600,
       900,
       1920,
       1080},
      {"no current mode yet", {{preferred, 1920, 1080}}, 0, 0, 1920, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputReport report;
    for (const Mode& mode : c.modes) TakeMode(report, mode.flags, mode.width, mode.height);
    EXPECT_EQ(report.modeWidth, c.width);
    EXPECT_EQ(report.modeHeight, c.height);
    EXPECT_EQ(report.preferredWidth, c.preferredWidth);
    EXPECT_EQ(report.preferredHeight, c.preferredHeight);
  }
}

}  // namespace
