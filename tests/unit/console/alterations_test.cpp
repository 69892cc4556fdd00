// What the console reads of a card that alters a monitor's picture: a gamma
// LUT told from the straight line, and the mode against the native one.
#include "console/alterations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using console::ClassifyGammaLut;
using console::LutEntry;
using linux_common::RampKind;

// A table of n entries, each channel i * step + offset(i), clamped.
std::vector<LutEntry> Lut(std::size_t n, long step, long redShift = 0, double blueScale = 1.0) {
  // With step 257, 256 entries end exactly at 65535 (255 * 257). With step 256 they end at 65280,
  // and 1024 entries of step 64 end at 65472. Both fall short of full scale by less than one step,
  // and the cases below still expect the straight line for them.
  std::vector<LutEntry> lut(n);
  for (std::size_t i = 0; i < n; ++i) {
    const long straight = static_cast<long>(i) * step;
    // The top entries need the clamp once red is shifted: 255 * 257 + 515 is 66050, which a bare
    // cast to 16 bits would wrap to 514, turning a raised channel into a falling one.
    const auto clamp = [](long v) { return static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
    // Green stays on the straight line, so a shift or a scale bends one channel and leaves another
    // as it was.
    lut[i] = {clamp(straight + redShift), clamp(straight), clamp(static_cast<long>(straight * blueScale))};
  }
  return lut;
}

TEST(ConsoleGammaLut, TellsTheStraightLineFromABentOneAndSaysNothingItCannotKnow) {
  // Entry 99 holds 25443, so a green of 0 at entry 100 makes the table fall. The expected answer
  // is then kUnknown and not kAltered.
  std::vector<LutEntry> falling = Lut(256, 257);
  falling[100].green = 0;
  std::vector<LutEntry> stepOff = Lut(256, 257);
  // 300 is more than the 257 between two entries, so this is no rounding. The cap at 65535 keeps
  // the last entries from wrapping, so blue still rises or stays level and the table counts as
  // bent, not as falling.
  for (std::size_t i = 128; i < 256; ++i)
    stepOff[i].blue = static_cast<std::uint16_t>(std::min(65535, stepOff[i].blue + 300));
  std::vector<LutEntry> withinRounding = Lut(1024, 64);
  struct Case {
    const char* what;
    std::optional<std::vector<LutEntry>> lut;
    RampKind kind;
  } cases[] = {
      {"no GAMMA_LUT property", std::nullopt, RampKind::kUnknown},
      {"none set: the pass-through", std::vector<LutEntry>{}, RampKind::kIdentity},
      {"256 entries of i * 257", Lut(256, 257), RampKind::kIdentity},
      {"256 entries of i * 256", Lut(256, 256), RampKind::kIdentity},
      {"1024 entries of i * 64, within a step", withinRounding, RampKind::kIdentity},
      {"a night light: blue scaled down", Lut(256, 257, 0, 0.55), RampKind::kAltered},
      {"red raised by two steps", Lut(256, 257, 2 * 257 + 1), RampKind::kAltered},
      {"the top half of blue off by more than a step", stepOff, RampKind::kAltered},
      {"all zeros", Lut(256, 0), RampKind::kUnknown},
      {"falling somewhere", falling, RampKind::kUnknown},
      {"one entry", Lut(1, 257), RampKind::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyGammaLut(c.lut), c.kind) << c.what;
}

TEST(ConsoleAlterations, NamesTheMonitorsModeAgainstItsNativeOneAndItsLut) {
  // The mode in use comes before the native one. The exact comparison below also fixes the order
  // of the notices: the mode first, the gamma table second.
  const std::vector<linux_common::Notice> notices =
      console::MonitorNotices("card0 Virtual-1", {1024, 768}, {1280, 720}, RampKind::kAltered);
  std::vector<std::string> lines;
  for (const linux_common::Notice& notice : notices) lines.push_back(notice.line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "pelcor: monitor card0 Virtual-1: the mode is 1024x768, not the native 1280x720: the "
                "monitor scales the pattern and smears its one-pixel lines",
                "pelcor: monitor card0 Virtual-1: a gamma LUT is loaded on its CRTC (a night light or a "
                "calibration): it tints the whites and bends the grey steps"}));
  EXPECT_EQ(notices[1].endLine, "pelcor: monitor card0 Virtual-1: the gamma LUT is linear again");
  // A driver without GAMMA_LUT: its legacy ramp, said as such.
  const std::vector<linux_common::Notice> legacy = console::MonitorNotices(
      "card0 VGA-1", {1024, 768}, {1024, 768}, RampKind::kAltered, console::GammaTableKind::kLegacyRamp);
  // The mode is the native one here, yet the ramp's notice is still read at index 1: a condition
  // keeps its place in the list when the one before it has nothing to say.
  EXPECT_EQ(
      legacy[1].line,
      "pelcor: monitor card0 VGA-1: a gamma ramp is loaded on its CRTC (a night light or a calibration): it "
      "tints the whites and bends the grey steps");
  EXPECT_EQ(legacy[1].endLine, "pelcor: monitor card0 VGA-1: the gamma ramp is linear again");
  EXPECT_NE(legacy[1].key, notices[1].key);
  // Nothing to say of a mode where none is flagged preferred, nor of a LUT
  // the driver does not have.
  for (const linux_common::Notice& notice :
       console::MonitorNotices("card0 Virtual-1", {1024, 768}, {0, 0}, RampKind::kUnknown)) {
    // An empty key marks a condition with nothing to report, so the check looks at keys and not at
    // the length of the list.
    EXPECT_TRUE(notice.key.empty()) << notice.line;
  }
  // Two monitors' notices are two monitors' conditions.
  EXPECT_NE(console::MonitorNotices("card0 Virtual-1", {1024, 768}, {1280, 720}, RampKind::kAltered)[0].key,
            console::MonitorNotices("card0 Virtual-2", {1024, 768}, {1280, 720}, RampKind::kAltered)[0].key);
}

}  // namespace
