#include "linux_common/gamma_ramp.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace linux_common {

RampKind ClassifyChannel(const std::vector<unsigned short>& ramp) {
  const std::size_t n = ramp.size();
  if (n < 2) return RampKind::kUnknown;
  bool allZero = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (ramp[i] != 0) allZero = false;
    if (i > 0 && ramp[i] < ramp[i - 1]) return RampKind::kUnknown;
  }
  if (allZero) return RampKind::kUnknown;
  // Entry i of the straight line is i * 65535 / (n - 1). Servers and tools
  // fill it as i * 257 or i * 256 (a 256-entry ramp), which differ by up to
  // one step; no more than that is rounding. In a table longer than the
  // 16-bit values have steps, a step is less than one unit, and an entry's
  // own rounding is one unit: the larger of the two is allowed. Both sides
  // are scaled by n - 1, so that the arithmetic stays whole.
  const long long steps = static_cast<long long>(n) - 1;
  const long long allowed = std::max(65535LL, steps);
  for (std::size_t i = 0; i < n; ++i) {
    const long long off = static_cast<long long>(ramp[i]) * steps - static_cast<long long>(i) * 65535;
    if (std::llabs(off) > allowed) return RampKind::kAltered;
  }
  return RampKind::kIdentity;
}

RampKind ClassifyRamp(const std::vector<unsigned short>& red, const std::vector<unsigned short>& green,
                      const std::vector<unsigned short>& blue) {
  if (red.size() != green.size() || red.size() != blue.size()) return RampKind::kUnknown;
  bool altered = false;
  for (const auto* channel : {&red, &green, &blue}) {
    const RampKind kind = ClassifyChannel(*channel);
    if (kind == RampKind::kUnknown) return RampKind::kUnknown;
    if (kind == RampKind::kAltered) altered = true;
  }
  return altered ? RampKind::kAltered : RampKind::kIdentity;
}

}  // namespace linux_common
