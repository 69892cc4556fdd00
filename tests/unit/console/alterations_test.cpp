// What the console says of a card that alters a monitor's picture: a gamma
// LUT told from the straight line, and each line said once when found and
// once when it ends.
#include "console/alterations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using console::ClassifyGammaLut;
using console::LutEntry;
using pelcor::RampKind;

// A table of n entries, each channel i * step + offset(i), clamped.
std::vector<LutEntry> Lut(std::size_t n, long step, long redShift = 0, double blueScale = 1.0) {
  std::vector<LutEntry> lut(n);
  for (std::size_t i = 0; i < n; ++i) {
    const long straight = static_cast<long>(i) * step;
    const auto clamp = [](long v) { return static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
    lut[i] = {clamp(straight + redShift), clamp(straight), clamp(static_cast<long>(straight * blueScale))};
  }
  return lut;
}

TEST(ConsoleGammaLut, TellsTheStraightLineFromABentOneAndSaysNothingItCannotKnow) {
  std::vector<LutEntry> falling = Lut(256, 257);
  falling[100].green = 0;
  std::vector<LutEntry> stepOff = Lut(256, 257);
  for (std::size_t i = 128; i < 256; ++i)
    stepOff[i].blue = static_cast<std::uint16_t>(std::min(65535, stepOff[i].blue + 300));
  std::vector<LutEntry> withinRounding = Lut(1024, 64);
  struct Case {
    const char* what;
    std::optional<std::vector<LutEntry>> lut;
    RampKind kind;
  } cases[] = {
      {"no GAMMA_LUT property", std::nullopt, RampKind::Unknown},
      {"none set: the pass-through", std::vector<LutEntry>{}, RampKind::Identity},
      {"256 entries of i * 257", Lut(256, 257), RampKind::Identity},
      {"256 entries of i * 256", Lut(256, 256), RampKind::Identity},
      {"1024 entries of i * 64, within a step", withinRounding, RampKind::Identity},
      {"a night light: blue scaled down", Lut(256, 257, 0, 0.55), RampKind::Altered},
      {"red raised by two steps", Lut(256, 257, 2 * 257 + 1), RampKind::Altered},
      {"the top half of blue off by more than a step", stepOff, RampKind::Altered},
      {"all zeros", Lut(256, 0), RampKind::Unknown},
      {"falling somewhere", falling, RampKind::Unknown},
      {"one entry", Lut(1, 257), RampKind::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyGammaLut(c.lut), c.kind) << c.what;
}

TEST(ConsoleAlterations, SaysEachConditionOnceWhenFoundAndOnceWhenItEnds) {
  const std::string lut = "pelcor: monitor card0 HDMI-A-1: a gamma LUT is loaded on its CRTC";
  const std::string linear = "pelcor: monitor card0 HDMI-A-1: the gamma LUT is linear again";
  struct Step {
    RampKind kind;
    std::string said;  // the start of what is said, or "" for nothing
  } steps[] = {
      {RampKind::Identity, ""},     {RampKind::Altered, lut}, {RampKind::Altered, ""},
      {RampKind::Identity, linear}, {RampKind::Identity, ""}, {RampKind::Unknown, ""},
      {RampKind::Altered, lut},     {RampKind::Unknown, ""},  {RampKind::Identity, ""},
  };
  std::string said;
  int n = 0;
  for (const Step& step : steps) {
    const std::string line = console::SayChange(console::GammaLutNotice("card0 HDMI-A-1", step.kind), &said);
    EXPECT_EQ(line.substr(0, step.said.size()), step.said) << "step " << n;
    EXPECT_EQ(line.empty(), step.said.empty()) << "step " << n << ": " << line;
    ++n;
  }
}

TEST(ConsoleAlterations, NamesBothSizesOfAModeThatIsNotTheNativeOne) {
  std::string said;
  EXPECT_EQ(
      console::SayChange(console::NativeModeNotice("card0 Virtual-1", 1024, 768, 1280, 720), &said),
      "pelcor: monitor card0 Virtual-1: the mode is 1024x768, not the native 1280x720: the monitor scales "
      "the pattern and smears its one-pixel lines");
  EXPECT_EQ(console::SayChange(console::NativeModeNotice("card0 Virtual-1", 1024, 768, 1280, 720), &said),
            "");
  EXPECT_EQ(console::SayChange(console::NativeModeNotice("card0 Virtual-1", 1280, 720, 1280, 720), &said),
            "pelcor: monitor card0 Virtual-1: back at the native mode 1280x720");
  // Nothing to compare with where no mode is flagged preferred.
  std::string none;
  EXPECT_EQ(console::SayChange(console::NativeModeNotice("card0 Virtual-1", 1024, 768, 0, 0), &none), "");
}

}  // namespace
