/*
 * Tries RandR's list, Xinerama's and the whole screen in turn, each through the same filter, and
 * finds a rectangle's place in Xinerama's unfiltered list.
 */
#include "x11/monitors.h"

#include <algorithm>

namespace x11 {

namespace {

std::vector<MonitorRect> Usable(const std::vector<MonitorRect>& listed) {
  std::vector<MonitorRect> usable;
  for (const MonitorRect& m : listed) {
    if (m.width <= 0 || m.height <= 0) continue;
    // Only exact equality makes a duplicate: 1920x1080 and 1280x720 both at 0,0 stay two entries.
    // The first of equals keeps its place.
    if (std::find(usable.begin(), usable.end(), m) != usable.end()) continue;
    usable.push_back(m);
  }
  return usable;
}

}  // namespace

MonitorChoice ChooseMonitors(const std::vector<MonitorRect>& randr, const std::vector<MonitorRect>& xinerama,
                             const MonitorRect& screen) {
  MonitorChoice choice;
  choice.monitors = Usable(randr);
  if (!choice.monitors.empty()) {
    choice.source = MonitorSource::kRandR;
    return choice;
  }
  choice.monitors = Usable(xinerama);
  if (!choice.monitors.empty()) {
    choice.source = MonitorSource::kXinerama;
    return choice;
  }
  // The screen passes the filter too, so one of zero width gives an empty list and kNothing.
  choice.monitors = Usable({screen});
  choice.source = choice.monitors.empty() ? MonitorSource::kNothing : MonitorSource::kScreen;
  return choice;
}

long XineramaIndex(const std::vector<MonitorRect>& xinerama, const MonitorRect& monitor) {
  const auto found = std::find(xinerama.begin(), xinerama.end(), monitor);
  return found == xinerama.end() ? -1 : static_cast<long>(found - xinerama.begin());
}

}  // namespace x11
