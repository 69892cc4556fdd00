// What the Linux front ends say of what the system does to the pixels: each
// line once when its condition is found, again when it changes and once
// when it ends, nothing for a condition that cannot be told, and the shared
// sentences in their one wording.
#include "linux_common/notice_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using linux_common::GammaNotice;
using linux_common::GammaTable;
using linux_common::NativeModeNotice;
using linux_common::Notice;
using linux_common::NoticeBoard;
using linux_common::RampKind;

// The first text goes into the line said when a ramp is found, the second into the one said when
// it ends: "the gamma ramp" gives "pelcor: monitor A: the gamma ramp is linear again".
constexpr GammaTable kRamp = {"a gamma ramp is loaded", "the gamma ramp"};

TEST(NoticeBoard, SaysEachLineWhenFoundWhenItChangesAndOnceWhenItEnds) {
  // The monitor and the table stay fixed and only the kind varies, so the board takes these
  // notices for one condition that changes, not for several.
  const auto ramp = [](RampKind kind) { return GammaNotice("monitor A", kRamp, kind); };
  // The height is always the native 1080, so the width alone decides: 1920 gives a notice with an
  // empty line, 1600 or 1280 one with a sentence.
  const auto mode = [](int width) { return NativeModeNotice("monitor A", {width, 1080}, {1920, 1080}); };
  const std::string loaded =
      "pelcor: monitor A: a gamma ramp is loaded (a night light or a calibration): it tints the whites and "
      "bends the grey steps";
  const std::string linear = "pelcor: monitor A: the gamma ramp is linear again";
  const std::string small =
      "pelcor: monitor A: the mode is 1600x1080, not the native 1920x1080: the monitor scales the pattern "
      "and smears its one-pixel lines";
  const std::string smaller =
      "pelcor: monitor A: the mode is 1280x1080, not the native 1920x1080: the monitor scales the pattern "
      "and smears its one-pixel lines";
  const std::string native = "pelcor: monitor A: back at the native mode 1920x1080";
  // `now` is everything that holds at that moment, not just what changed: a condition left out of
  // it is dropped without its end line.
  struct Step {
    const char* name;
    std::vector<Notice> now;
    std::vector<std::string> said;
  };
  // The order matters, as each step's lines depend on what the steps before it left on the board.
  // After the unknown ramp the board no longer holds it as loaded, so the linear one that follows
  // brings no "linear again"; the same change straight from a loaded ramp does.
  const Step steps[] = {
      {"as drawn at the start", {ramp(RampKind::kIdentity), mode(1920)}, {}},
      {"read again", {ramp(RampKind::kIdentity), mode(1920)}, {}},
      {"a ramp loaded", {ramp(RampKind::kAltered), mode(1920)}, {loaded}},
      {"still loaded", {ramp(RampKind::kAltered), mode(1920)}, {}},
      {"the mode changed too", {ramp(RampKind::kAltered), mode(1600)}, {small}},
      {"a condition that changes is said anew", {ramp(RampKind::kAltered), mode(1280)}, {smaller}},
      {"both end, in the notices' order", {ramp(RampKind::kIdentity), mode(1920)}, {linear, native}},
      {"a ramp loaded again", {ramp(RampKind::kAltered), mode(1920)}, {loaded}},
      {"the ramp can no longer be told: forgotten, not ended", {ramp(RampKind::kUnknown), mode(1920)}, {}},
      {"told again, as linear", {ramp(RampKind::kIdentity), mode(1920)}, {}},
      {"the monitor gone: nothing said", {}, {}},
      {"back with a ramp: said as new", {ramp(RampKind::kAltered), mode(1920)}, {loaded}},
  };
  // One board serves all the steps. With a new one for each, "still loaded" would say the ramp's
  // line again and no end line could ever come.
  NoticeBoard board;
  for (const Step& step : steps) {
    // Update moves the board on as well as giving the lines, so it is called just once a step.
    EXPECT_EQ(board.Update(step.now), step.said) << step.name;
  }
}

// The notices here differ in the monitor's name but share table and wording, so the name must be
// part of what tells conditions apart.
TEST(NoticeBoard, KeepsTheConditionsOfEachMonitorApart) {
  NoticeBoard board;
  const auto lut = [](const char* who, RampKind kind) { return GammaNotice(who, kRamp, kind); };
  EXPECT_EQ(
      board.Update({lut("monitor A", RampKind::kAltered), lut("monitor B", RampKind::kIdentity)}).size(), 1u);
  // A's ramp was already said and stays silent; B goes from linear to loaded and is the one line
  // expected. Its wording is taken from the notice itself, since TheSharedSentences checks the
  // text.
  EXPECT_EQ(board.Update({lut("monitor A", RampKind::kAltered), lut("monitor B", RampKind::kAltered)}),
            std::vector<std::string>{lut("monitor B", RampKind::kAltered).line});
  // A is missing from the list while its ramp was still loaded: that is no proof of an end, so
  // nothing is said of it.
  EXPECT_EQ(board.Update({lut("monitor B", RampKind::kAltered)}), std::vector<std::string>{});
}

// An empty line with an end line beside it means that the condition was looked at and does not
// hold.
TEST(NoticeBoard, TheSharedSentences) {
  struct Case {
    const char* what;
    Notice notice;
    std::string line;
    std::string endLine;
  };
  const GammaTable lut = {"a gamma LUT is loaded on its CRTC", "the gamma LUT"};
  const Case cases[] = {
      {"a smaller mode", NativeModeNotice("output DP-1", {1600, 900}, {1920, 1080}),
       "pelcor: output DP-1: the mode is 1600x900, not the native 1920x1080: the monitor scales the pattern "
       "and smears its one-pixel lines",
       "pelcor: output DP-1: back at the native mode 1920x1080"},
      {"the native width at another height", NativeModeNotice("monitor B", {1920, 1080}, {1920, 1200}),
       "pelcor: monitor B: the mode is 1920x1080, not the native 1920x1200: the monitor scales the pattern "
       "and smears its one-pixel lines",
       "pelcor: monitor B: back at the native mode 1920x1200"},
      {"the native height at another width", NativeModeNotice("monitor B", {1600, 1200}, {1920, 1200}),
       "pelcor: monitor B: the mode is 1600x1200, not the native 1920x1200: the monitor scales the pattern "
       "and smears its one-pixel lines",
       "pelcor: monitor B: back at the native mode 1920x1200"},
      {"the native mode", NativeModeNotice("monitor B", {1920, 1200}, {1920, 1200}), "",
       "pelcor: monitor B: back at the native mode 1920x1200"},
      {"a LUT loaded", GammaNotice("monitor card0 HDMI-A-1", lut, RampKind::kAltered),
       "pelcor: monitor card0 HDMI-A-1: a gamma LUT is loaded on its CRTC (a night light or a calibration): "
       "it tints the whites and bends the grey steps",
       "pelcor: monitor card0 HDMI-A-1: the gamma LUT is linear again"},
      {"a linear LUT", GammaNotice("monitor card0 HDMI-A-1", lut, RampKind::kIdentity), "",
       "pelcor: monitor card0 HDMI-A-1: the gamma LUT is linear again"},
      {"16 bits", linux_common::FewerBitsNotice(16),
       "pelcor: the screen has 16 bits a pixel: the ramps show its steps, not the panel's",
       "pelcor: the screen has 16 bits a pixel again"},
      {"24 bits", linux_common::FewerBitsNotice(24), "", "pelcor: the screen has 24 bits a pixel again"},
  };
  for (const Case& c : cases) {
    // Even the native mode and the linear LUT need a key, for an empty one marks a condition that
    // cannot be told.
    EXPECT_FALSE(c.notice.key.empty()) << c.what;
    EXPECT_EQ(c.notice.line, c.line) << c.what;
    EXPECT_EQ(c.notice.endLine, c.endLine) << c.what;
  }
}

// One side of 0 is enough to make the native mode unknown, as {1920, 0} shows.
TEST(NoticeBoard, NothingToTellIsNothingSaid) {
  // No native mode known (a side of 0), and a ramp that tells nothing.
  const Notice unknown[] = {NativeModeNotice("output DP-1", {1280, 720}, {0, 0}),
                            NativeModeNotice("output DP-1", {1280, 720}, {1920, 0}),
                            GammaNotice("monitor A", kRamp, RampKind::kUnknown)};
  NoticeBoard board;
  for (const Notice& notice : unknown) {
    EXPECT_TRUE(notice.key.empty()) << notice.line;
    EXPECT_TRUE(board.Update({notice}).empty()) << notice.line;
  }
}

TEST(NoticeBoard, SizeText) {
  // The text is built from the numbers as they are; a size of 0 gets no special wording here,
  // though NativeModeNotice takes it as unknown.
  EXPECT_EQ(linux_common::SizeText({1920, 1080}), "1920x1080");
  EXPECT_EQ(linux_common::SizeText({0, 0}), "0x0");
}

}  // namespace
