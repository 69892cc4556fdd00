// What the X11 program reads of the server's doing to the picture: a gamma
// ramp loaded, the native mode, the server's scaling and the bits a pixel.
#include "x11/alterations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using x11::Notice;
using x11::OutputFacts;
using x11::RampKind;

// A monitor with nothing wrong but what the arguments say: the CRTC shows exactly the mode's size,
// and the transform and turn keep their defaults. Each test then alters a single fact, so a line
// that appears can be traced to it.
OutputFacts Monitor(const char* name, RampKind ramp, x11::PixelSize mode, x11::PixelSize preferred) {
  OutputFacts facts;
  facts.name = name;
  facts.ramp = ramp;
  facts.mode = mode;
  facts.hasPreferred = true;
  facts.preferred = preferred;
  facts.crtc = mode;
  return facts;
}

// A notice can be present with an empty line, when its condition does not hold now. Those are
// dropped and the order of the rest is kept, so an empty list means that nothing is said.
std::vector<std::string> Lines(const std::vector<Notice>& notices) {
  std::vector<std::string> lines;
  for (const Notice& n : notices) {
    if (!n.line.empty()) lines.push_back(n.line);
  }
  return lines;
}

TEST(X11Alterations, SaysWhatAMonitorShowsOtherwise) {
  const x11::PixelSize full = {1920, 1080};
  const x11::PixelSize smaller = {1600, 900};
  OutputFacts noPreferred = Monitor("screen", RampKind::kUnknown, full, full);
  noPreferred.hasPreferred = false;
  OutputFacts transformed = Monitor("DUMMY0", RampKind::kIdentity, full, full);
  // The sizes still agree here, so the flag alone has to bring the line, which then names
  // 1920x1080 twice.
  transformed.identityTransform = false;
  OutputFacts panned = Monitor("DUMMY0", RampKind::kIdentity, full, full);
  // The reverse case: the transform is the identity and only the sizes differ.
  panned.crtc = {3840, 2160};
  OutputFacts turned = Monitor("DUMMY0", RampKind::kIdentity, full, full);
  turned.crtc = {1080, 1920};
  // Without this flag 1080x1920 against a 1920x1080 mode would count as scaling; with it the sides
  // are compared swapped.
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
  // The Xwayland row differs from the loaded ramp's row only in the monitor's name, and that is
  // enough to replace the ramp's line with the one on Xwayland.
  const Case cases[] = {
      {"as drawn", Monitor("DUMMY0", RampKind::kIdentity, full, full), {}},
      {"a ramp that tells nothing", Monitor("DUMMY0", RampKind::kUnknown, full, full), {}},
      {"no preferred mode to compare with", noPreferred, {}},
      {"a loaded ramp", Monitor("DUMMY0", RampKind::kAltered, full, full), {ramp}},
      {"not the native mode",
       Monitor("DUMMY0", RampKind::kIdentity, smaller, full),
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
       Monitor("XWAYLAND0", RampKind::kAltered, full, full),
       {"pelcor: monitor XWAYLAND0 is shown through Xwayland: the compositor may resample the picture; the "
        "Wayland program is exact there (run pelcor with WAYLAND_DISPLAY set)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(x11::OutputNotices(c.output)), c.lines) << c.name;
  }
}

// The bits are counted in the three colour masks, not taken from the depth: depth 32 with three
// masks of 8 bits holds 24, and 0xF800, 0x7E0 and 0x1F hold 5 + 6 + 5 = 16.
TEST(X11Alterations, CountsTheBitsAPixelHolds) {
  EXPECT_EQ(x11::ColourBits(24, 0xFF0000, 0xFF00, 0xFF), 24);
  EXPECT_EQ(x11::ColourBits(32, 0xFF0000, 0xFF00, 0xFF), 24);
  EXPECT_EQ(x11::ColourBits(30, 0x3FF00000, 0xFFC00, 0x3FF), 30);
  EXPECT_EQ(x11::ColourBits(16, 0xF800, 0x7E0, 0x1F), 16);
  EXPECT_EQ(x11::ColourBits(15, 0x7C00, 0x3E0, 0x1F), 15);
  // With no masks there is nothing to count, and the depth itself is the answer.
  EXPECT_EQ(x11::ColourBits(8, 0, 0, 0), 8);
}

TEST(X11Alterations, TellsTheIdentityTransform) {
  // The entries are 16.16 fixed point, so 65536 is 1.0 and 32768 is 0.5.
  const int identity[3][3] = {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}};
  const int half[3][3] = {{32768, 0, 0}, {0, 32768, 0}, {0, 0, 65536}};
  // The smallest possible shift, 1/65536 of a pixel: the comparison is exact, with no tolerance.
  const int shifted[3][3] = {{65536, 0, 1}, {0, 65536, 0}, {0, 0, 65536}};
  EXPECT_TRUE(x11::IsIdentityTransform(identity));
  EXPECT_FALSE(x11::IsIdentityTransform(half));
  EXPECT_FALSE(x11::IsIdentityTransform(shifted));
}

TEST(X11Alterations, TheScreensRampIsToldApartFromTheMonitors) {
  EXPECT_EQ(
      x11::VidModeRampNotice(0, RampKind::kAltered).line,
      "pelcor: screen 0: an XF86VidMode gamma ramp is loaded (a night light or a calibration): it tints "
      "the whites and bends the grey steps");
  EXPECT_EQ(x11::VidModeRampNotice(1, RampKind::kIdentity).endLine,
            "pelcor: screen 1: the XF86VidMode gamma ramp is linear again");
  // An empty key marks a notice that stands for no condition: an unreadable ramp neither starts
  // nor ends one.
  EXPECT_TRUE(x11::VidModeRampNotice(0, RampKind::kUnknown).key.empty());
  // The two ramps of one monitor's screen are two conditions, said apart.
  const std::vector<Notice> monitor =
      x11::OutputNotices(Monitor("0", RampKind::kAltered, {640, 480}, {640, 480}));
  // The monitor is named "0" on purpose, like the screen's number: keys made from the name alone
  // would be equal, and one ramp's notice would pass for the other's.
  EXPECT_NE(monitor.front().key, x11::VidModeRampNotice(0, RampKind::kAltered).key);
}

}  // namespace
