// What the X11 program says of the server's doing to the picture: a gamma
// ramp loaded, the native mode, the server's scaling, the bits a pixel, and
// each line said once when found and once when it ends.
#include "x11/alterations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using x11::Notice;
using x11::NoticeBoard;
using x11::OutputFacts;
using x11::RampKind;

OutputFacts Monitor(const char* name, RampKind ramp, x11::ModeSize mode, x11::ModeSize preferred) {
  OutputFacts facts;
  facts.name = name;
  facts.ramp = ramp;
  facts.mode = mode;
  facts.hasPreferred = true;
  facts.preferred = preferred;
  facts.crtc = mode;
  return facts;
}

std::vector<std::string> Lines(const std::vector<Notice>& notices) {
  std::vector<std::string> lines;
  for (const Notice& n : notices) {
    if (!n.line.empty()) lines.push_back(n.line);
  }
  return lines;
}

TEST(X11Alterations, SaysWhatAMonitorShowsOtherwise) {
  const x11::ModeSize full = {1920, 1080};
  const x11::ModeSize smaller = {1600, 900};
  OutputFacts noPreferred = Monitor("screen", RampKind::Unknown, full, full);
  noPreferred.hasPreferred = false;
  OutputFacts transformed = Monitor("DUMMY0", RampKind::Identity, full, full);
  transformed.identityTransform = false;
  OutputFacts panned = Monitor("DUMMY0", RampKind::Identity, full, full);
  panned.crtc = {3840, 2160};
  OutputFacts turned = Monitor("DUMMY0", RampKind::Identity, full, full);
  turned.crtc = {1080, 1920};
  turned.quarterTurned = true;
  const std::string ramp =
      "pelcor: monitor DUMMY0: a gamma ramp is loaded (a night light or a calibration): it tints the whites "
      "and "
      "bends the grey steps";
  struct Case {
    const char* name;
    OutputFacts output;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"as drawn", Monitor("DUMMY0", RampKind::Identity, full, full), {}},
      {"a ramp that tells nothing", Monitor("DUMMY0", RampKind::Unknown, full, full), {}},
      {"no preferred mode to compare with", noPreferred, {}},
      {"a loaded ramp", Monitor("DUMMY0", RampKind::Altered, full, full), {ramp}},
      {"not the native mode",
       Monitor("DUMMY0", RampKind::Identity, smaller, full),
       {"pelcor: monitor DUMMY0: the mode is 1600x900, not the native 1920x1080: the monitor scales the "
        "pattern "
        "and smears its one-pixel lines"}},
      {"a transform",
       transformed,
       {"pelcor: monitor DUMMY0: the X server scales the picture (1920x1080 shown in a 1920x1080 mode): its "
        "one-pixel lines are resampled"}},
      {"a CRTC larger than its mode",
       panned,
       {"pelcor: monitor DUMMY0: the X server scales the picture (3840x2160 shown in a 1920x1080 mode): its "
        "one-pixel lines are resampled"}},
      {"a quarter turn is not a scaling", turned, {}},
      {"Xwayland's ramp is never applied",
       Monitor("XWAYLAND0", RampKind::Altered, full, full),
       {"pelcor: monitor XWAYLAND0 is shown through Xwayland: the compositor may resample the picture; the "
        "Wayland program is exact there (run pelcor with WAYLAND_DISPLAY set)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(x11::OutputNotices(c.output)), c.lines) << c.name;
  }
}

TEST(X11Alterations, CountsTheBitsAPixelHolds) {
  EXPECT_EQ(x11::ColourBits(24, 0xFF0000, 0xFF00, 0xFF), 24);
  EXPECT_EQ(x11::ColourBits(32, 0xFF0000, 0xFF00, 0xFF), 24);
  EXPECT_EQ(x11::ColourBits(30, 0x3FF00000, 0xFFC00, 0x3FF), 30);
  EXPECT_EQ(x11::ColourBits(16, 0xF800, 0x7E0, 0x1F), 16);
  EXPECT_EQ(x11::ColourBits(15, 0x7C00, 0x3E0, 0x1F), 15);
  EXPECT_EQ(x11::ColourBits(8, 0, 0, 0), 8);
  EXPECT_EQ(x11::ColourBitsNotice(16).line,
            "pelcor: the display has 16 bits a pixel: the ramps show its steps, not the panel's");
  EXPECT_EQ(x11::ColourBitsNotice(24).line, "");
}

TEST(X11Alterations, TellsTheIdentityTransform) {
  const int identity[3][3] = {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}};
  const int half[3][3] = {{32768, 0, 0}, {0, 32768, 0}, {0, 0, 65536}};
  const int shifted[3][3] = {{65536, 0, 1}, {0, 65536, 0}, {0, 0, 65536}};
  EXPECT_TRUE(x11::IsIdentityTransform(identity));
  EXPECT_FALSE(x11::IsIdentityTransform(half));
  EXPECT_FALSE(x11::IsIdentityTransform(shifted));
}

TEST(X11Alterations, SaysEachLineOnceWhenFoundAndWhenItEnds) {
  const x11::ModeSize full = {1920, 1080};
  const x11::ModeSize smaller = {1600, 900};
  const auto notices = [&](RampKind ramp, x11::ModeSize mode) {
    return x11::OutputNotices(Monitor("DUMMY0", ramp, mode, full));
  };
  const std::string loaded =
      "pelcor: monitor DUMMY0: a gamma ramp is loaded (a night light or a calibration): it tints the whites "
      "and "
      "bends the grey steps";
  const std::string linear = "pelcor: monitor DUMMY0: the gamma ramp is linear again";
  const std::string small =
      "pelcor: monitor DUMMY0: the mode is 1600x900, not the native 1920x1080: the monitor scales the "
      "pattern and "
      "smears its one-pixel lines";
  struct Step {
    const char* name;
    std::vector<Notice> now;
    std::vector<std::string> said;
  };
  const Step steps[] = {
      {"as drawn at the start", notices(RampKind::Identity, full), {}},
      {"read again", notices(RampKind::Identity, full), {}},
      {"a ramp loaded", notices(RampKind::Altered, full), {loaded}},
      {"still loaded", notices(RampKind::Altered, full), {}},
      {"the mode changed too", notices(RampKind::Altered, smaller), {small}},
      {"both end",
       notices(RampKind::Identity, full),
       {linear, "pelcor: monitor DUMMY0: back at the native mode 1920x1080"}},
      {"a ramp loaded again", notices(RampKind::Altered, full), {loaded}},
      {"the ramp can no longer be told", notices(RampKind::Unknown, full), {}},
      {"told again, as linear", notices(RampKind::Identity, full), {}},
      {"the monitor gone", {}, {}},
      {"back with a ramp", notices(RampKind::Altered, full), {loaded}},
  };
  NoticeBoard board;
  for (const Step& step : steps) {
    EXPECT_EQ(board.Update(step.now), step.said) << step.name;
  }
}

}  // namespace
