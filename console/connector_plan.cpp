#include "console/connector_plan.h"

#include <algorithm>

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

// Each rule in turn gives the reports still without a CRTC the one it
// names, where that CRTC is free and can drive them, so that a monitor
// that was shown keeps its CRTC before a newcomer may take it.
// Reports that take no part (no mode to show) get none.
std::vector<int> AssignCrtcs(const std::vector<ShownMonitor>& shown,
                             const std::vector<ConnectorReport>& reports, const std::vector<bool>& takesPart,
                             int crtcCount) {
  std::vector<int> crtcOf(reports.size(), -1);
  std::vector<bool> taken(static_cast<std::size_t>(std::max(crtcCount, 0)), false);
  const auto claim = [&](auto wanted) {
    for (std::size_t r = 0; r < reports.size(); ++r) {
      if (crtcOf[r] >= 0 || !takesPart[r]) continue;
      const int crtc = wanted(r);
      if (crtc < 0 || crtc >= crtcCount || taken[static_cast<std::size_t>(crtc)] ||
          !CanDrive(reports[r], crtc)) {
        continue;
      }
      taken[static_cast<std::size_t>(crtc)] = true;
      crtcOf[r] = crtc;
    }
  };
  claim([&](std::size_t r) {
    int index = -1;
    const ShownMonitor* before = ShownOn(shown, reports[r].id, &index);
    return before != nullptr ? before->crtc : -1;
  });
  claim([&](std::size_t r) { return reports[r].litCrtc; });
  for (int crtc = 0; crtc < crtcCount; ++crtc) claim([crtc](std::size_t) { return crtc; });
  return crtcOf;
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
