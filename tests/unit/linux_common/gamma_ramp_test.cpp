// The one rule by which a gamma ramp is told from the identity: within one
// step of rounding, and a ramp that tells nothing (zeros, falling) unknown.
#include "linux_common/gamma_ramp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using linux_common::ClassifyChannel;
using linux_common::ClassifyRamp;
using linux_common::RampKind;

std::vector<unsigned short> Ramp(int size, const std::function<long(int)>& entry) {
  std::vector<unsigned short> ramp;
  for (int i = 0; i < size; ++i) ramp.push_back(static_cast<unsigned short>(entry(i)));
  return ramp;
}

TEST(GammaRamp, TellsARampFromTheIdentity) {
  struct Case {
    const char* name;
    std::vector<unsigned short> ramp;
    RampKind kind;
  };
  const Case cases[] = {
      {"i * 257", Ramp(256, [](int i) { return i * 257; }), RampKind::kIdentity},
      {"i * 256", Ramp(256, [](int i) { return i * 256; }), RampKind::kIdentity},
      {"a 1024-entry line", Ramp(1024, [](int i) { return i * 65535L / 1023; }), RampKind::kIdentity},
      {"a 1024-entry line a step low", Ramp(1024, [](int i) { return i * 64L; }), RampKind::kIdentity},
      // A night light at 3500 K: the middle entry of green as measured.
      {"tinted", Ramp(256, [](int i) { return i * 25555L / 128; }), RampKind::kAltered},
      // One step (257) is the most that rounding makes; one more is not.
      {"a step high from the middle up",
       Ramp(256, [](int i) { return std::min(65535L, i * 257L + (i >= 128 ? 257 : 0)); }),
       RampKind::kIdentity},
      {"a step and one high from the middle up",
       Ramp(256, [](int i) { return std::min(65535L, i * 257L + (i >= 128 ? 258 : 0)); }),
       RampKind::kAltered},
      {"two steps short at the top", Ramp(256, [](int i) { return i * (65535L - 2 * 257) / 255; }),
       RampKind::kAltered},
      {"a gamma of 1.1", Ramp(256, [](int i) { return static_cast<long>(65535 * std::pow(i / 255.0, 1.1)); }),
       RampKind::kAltered},
      // Longer than the 16-bit values have steps: a step is less than a
      // unit, and an entry rounded down is a unit off the line at most.
      {"a 131073-entry line rounded down", Ramp(131073, [](int i) { return i * 65535L / 131072; }),
       RampKind::kIdentity},
      {"a 131073-entry line rounded to the nearest",
       Ramp(131073, [](int i) { return (i * 65535L + 65536) / 131072; }), RampKind::kIdentity},
      {"a 131073-entry line two units low from the middle",
       Ramp(131073, [](int i) { return std::max(0L, i * 65535L / 131072 - (i >= 65536 ? 2 : 0)); }),
       RampKind::kUnknown},
      {"a 131073-entry line two units high from the middle",
       Ramp(131073, [](int i) { return std::min(65535L, i * 65535L / 131072 + (i >= 65536 ? 2 : 0)); }),
       RampKind::kAltered},
      {"a 4096-entry line of hardware's rounding",
       Ramp(4096, [](int i) { return (i * 65535L + 2047) / 4095; }), RampKind::kIdentity},
      {"all zeros, as a server never given one keeps it", Ramp(256, [](int) { return 0; }),
       RampKind::kUnknown},
      {"falling somewhere", Ramp(256, [](int i) { return i == 100 ? 0 : i * 257; }), RampKind::kUnknown},
      {"one entry", Ramp(1, [](int) { return 65535; }), RampKind::kUnknown},
      {"none", {}, RampKind::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyChannel(c.ramp), c.kind) << c.name;
  }
}

TEST(GammaRamp, IsAlteredByAnyChannelAndUnknownByAny) {
  const auto line = Ramp(256, [](int i) { return i * 257; });
  const auto tinted = Ramp(256, [](int i) { return i * 17905L / 128; });
  const auto zeros = Ramp(256, [](int) { return 0; });
  EXPECT_EQ(ClassifyRamp(line, line, line), RampKind::kIdentity);
  EXPECT_EQ(ClassifyRamp(line, line, tinted), RampKind::kAltered);
  EXPECT_EQ(ClassifyRamp(tinted, line, zeros), RampKind::kUnknown);
  EXPECT_EQ(ClassifyRamp(line, line, Ramp(128, [](int i) { return i * 516; })), RampKind::kUnknown);
}

}  // namespace
