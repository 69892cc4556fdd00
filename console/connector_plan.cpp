#include "console/connector_plan.h"

#include <algorithm>
#include <limits>

namespace console {

namespace {

bool SameSize(const drmModeModeInfo& a, const drmModeModeInfo& b) {
  return a.hdisplay == b.hdisplay && a.vdisplay == b.vdisplay;
}

bool SameModes(const std::vector<drmModeModeInfo>& a, const std::vector<drmModeModeInfo>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameTimings);
}

bool CanDrive(const ConnectorReport& report, int crtc) {
  return crtc >= 0 && crtc < 32 && (report.possibleCrtcs & (1U << crtc)) != 0;
}

const ShownMonitor* ShownOn(const std::vector<ShownMonitor>& shown, std::uint32_t connector, int* index) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].connector == connector) {
      *index = static_cast<int>(i);
      return &shown[i];
    }
  }
  *index = -1;
  return nullptr;
}

// The CRTC a report's monitor is on now: the one the program shows it on,
// else the one it was found lit on; -1 where it is dark.
int CurrentCrtc(const std::vector<ShownMonitor>& shown, const ConnectorReport& report) {
  int index = -1;
  const ShownMonitor* before = ShownOn(shown, report.id, &index);
  return before != nullptr ? before->crtc : report.litCrtc;
}

// The cost of giving CRTC `crtc` to report `r` of `count`, in an order of
// what matters: first how many lit monitors keep their CRTC (each one kept
// takes off the most), then that a monitor the program shows keeps its own
// before a newcomer lit on it, then the reports earlier in the card's
// order, then the lower CRTCs for the earlier reports.
long long AssignmentCost(const std::vector<ShownMonitor>& shown, const ConnectorReport& report, std::size_t r,
                         std::size_t count, int crtc) {
  int index = -1;
  const bool wasShown = ShownOn(shown, report.id, &index) != nullptr;
  const bool kept = CurrentCrtc(shown, report) == crtc;
  return (kept ? -1'000'000'000LL : 0) + (kept && wasShown ? -100'000'000LL : 0) +
         static_cast<long long>(r) * 10'000 +
         static_cast<long long>(crtc) * static_cast<long long>(count - r);
}

// As many reports as can be covered each get a CRTC that can drive them,
// and of the ways to cover that many, the one of least cost: a minimum-cost
// maximum matching, found by shortest augmenting paths (a card has a few
// CRTCs and connectors). Reports that take no part (no mode to show) get
// none.
std::vector<int> AssignCrtcs(const std::vector<ShownMonitor>& shown,
                             const std::vector<ConnectorReport>& reports, const std::vector<bool>& takesPart,
                             int crtcCount) {
  const std::size_t count = reports.size();
  const int crtcs = std::clamp(crtcCount, 0, 32);
  std::vector<int> crtcOf(count, -1);
  std::vector<int> reportOn(static_cast<std::size_t>(crtcs), -1);
  const auto cost = [&](std::size_t r, int c) { return AssignmentCost(shown, reports[r], r, count, c); };
  constexpr long long kNone = std::numeric_limits<long long>::max();
  for (;;) {
    // Bellman-Ford over the residual graph: from every free report, through
    // the CRTCs it can take (each taken one leading on to its report), to a
    // free CRTC. Distances are kept on the reports and the CRTCs.
    std::vector<long long> reportDistance(count, kNone);
    std::vector<long long> crtcDistance(static_cast<std::size_t>(crtcs), kNone);
    std::vector<std::size_t> crtcFrom(static_cast<std::size_t>(crtcs), 0);
    for (std::size_t r = 0; r < count; ++r) {
      if (takesPart[r] && crtcOf[r] < 0) reportDistance[r] = 0;
    }
    for (bool relaxed = true; relaxed;) {
      relaxed = false;
      for (std::size_t r = 0; r < count; ++r) {
        if (reportDistance[r] == kNone) continue;
        for (int c = 0; c < crtcs; ++c) {
          if (c == crtcOf[r] || !CanDrive(reports[r], c)) continue;
          // Along a report's own CRTC the path runs backwards: its cost is
          // given back.
          const std::size_t ci = static_cast<std::size_t>(c);
          const long long through =
              reportDistance[r] + cost(r, c) - (crtcOf[r] >= 0 ? cost(r, crtcOf[r]) : 0);
          if (through < crtcDistance[ci]) {
            crtcDistance[ci] = through;
            crtcFrom[ci] = r;
            relaxed = true;
          }
          const int holder = reportOn[ci];
          if (holder >= 0 && crtcDistance[ci] < reportDistance[static_cast<std::size_t>(holder)]) {
            reportDistance[static_cast<std::size_t>(holder)] = crtcDistance[ci];
            relaxed = true;
          }
        }
      }
    }
    int end = -1;
    for (int c = 0; c < crtcs; ++c) {
      const std::size_t ci = static_cast<std::size_t>(c);
      if (reportOn[ci] < 0 && crtcDistance[ci] != kNone &&
          (end < 0 || crtcDistance[ci] < crtcDistance[static_cast<std::size_t>(end)])) {
        end = c;
      }
    }
    if (end < 0) return crtcOf;
    // Along the path back, each report takes the CRTC it leads to and lets
    // go of its own, which the report before it on the path takes.
    for (int c = end; c >= 0;) {
      const std::size_t r = crtcFrom[static_cast<std::size_t>(c)];
      const int given = crtcOf[r];
      crtcOf[r] = c;
      reportOn[static_cast<std::size_t>(c)] = static_cast<int>(r);
      c = given;
      if (c >= 0) reportOn[static_cast<std::size_t>(c)] = -1;
    }
  }
}

bool UsableSide(int side) {
  return side > 0 && side <= kLargestModeSide;
}

}  // namespace

bool SameTimings(const drmModeModeInfo& a, const drmModeModeInfo& b) {
  return a.clock == b.clock && a.hdisplay == b.hdisplay && a.hsync_start == b.hsync_start &&
         a.hsync_end == b.hsync_end && a.htotal == b.htotal && a.hskew == b.hskew &&
         a.vdisplay == b.vdisplay && a.vsync_start == b.vsync_start && a.vsync_end == b.vsync_end &&
         a.vtotal == b.vtotal && a.vscan == b.vscan && a.flags == b.flags;
}

int ChooseMode(const ConnectorReport& report, const ShownMonitor* shown) {
  const int count = static_cast<int>(report.modes.size());
  if (count == 0) return -1;
  if (shown != nullptr) {
    if (SameModes(shown->modes, report.modes)) {
      for (int m = 0; m < count; ++m) {
        if (SameTimings(report.modes[static_cast<std::size_t>(m)], shown->mode)) return m;
      }
    }
  } else if (report.lit >= 0 && report.lit < count) {
    return report.lit;
  }
  return report.preferred >= 0 && report.preferred < count ? report.preferred : 0;
}

CardPlan PlanCard(const std::vector<ShownMonitor>& shown, const std::vector<ConnectorReport>& reports,
                  int crtcCount, bool setEverything) {
  CardPlan plan;
  std::vector<int> modeOf(reports.size(), -1);
  std::vector<bool> takesPart(reports.size(), false);
  for (std::size_t r = 0; r < reports.size(); ++r) {
    int shownIndex = -1;
    modeOf[r] = ChooseMode(reports[r], ShownOn(shown, reports[r].id, &shownIndex));
    if (modeOf[r] < 0) {
      plan.withoutMode.push_back(r);
      continue;
    }
    const drmModeModeInfo& chosen = reports[r].modes[static_cast<std::size_t>(modeOf[r])];
    if (!UsableSide(chosen.hdisplay) || !UsableSide(chosen.vdisplay)) {
      plan.withUnusableMode.push_back({r, chosen.hdisplay, chosen.vdisplay});
      continue;
    }
    takesPart[r] = true;
  }
  const std::vector<int> crtcOf = AssignCrtcs(shown, reports, takesPart, crtcCount);
  std::vector<bool> continued(shown.size(), false);
  for (std::size_t r = 0; r < reports.size(); ++r) {
    if (!takesPart[r]) continue;
    int shownIndex = -1;
    const ShownMonitor* before = ShownOn(shown, reports[r].id, &shownIndex);
    const int mode = modeOf[r];
    if (crtcOf[r] < 0) {
      plan.withoutCrtc.push_back(r);
      continue;
    }
    PlannedMonitor monitor;
    monitor.report = r;
    monitor.mode = reports[r].modes[static_cast<std::size_t>(mode)];
    monitor.crtc = crtcOf[r];
    monitor.shown = shownIndex;
    if (before == nullptr || !SameSize(before->mode, monitor.mode)) {
      monitor.step = ConnectorStep::kNewPicture;
    } else if (setEverything || before->crtc != monitor.crtc || !SameTimings(before->mode, monitor.mode)) {
      monitor.step = ConnectorStep::kSetCrtcAgain;
    } else {
      monitor.step = ConnectorStep::kAsShown;
    }
    plan.monitors.push_back(monitor);
    if (before != nullptr) continued[static_cast<std::size_t>(shownIndex)] = true;
  }
  for (std::size_t s = 0; s < shown.size(); ++s) {
    if (!continued[s]) plan.letGo.push_back(s);
    const int crtc = shown[s].crtc;
    const bool stillDriven = std::any_of(plan.monitors.begin(), plan.monitors.end(),
                                         [crtc](const PlannedMonitor& m) { return m.crtc == crtc; });
    const bool listed =
        std::find(plan.crtcsToTurnOff.begin(), plan.crtcsToTurnOff.end(), crtc) != plan.crtcsToTurnOff.end();
    if (crtc >= 0 && !stillDriven && !listed) plan.crtcsToTurnOff.push_back(crtc);
  }
  return plan;
}

}  // namespace console
