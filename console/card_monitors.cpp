/*
 * Brings the monitors of one DRM card in line with what its connectors report. A pass reads the
 * card, has PlanCard decide, turns off CRTCs no longer driven, readies a buffer for each planned
 * monitor, draws the new pictures and sets the CRTCs. The result in monitors_ is the input of the
 * next pass's plan, so only a monitor whose picture the card accepted may enter it. Trouble with
 * one monitor is said on standard error and the pass goes on with the others.
 */
#include "console/card_monitors.h"

#include <xf86drm.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/card_report.h"
#include "console/scanout_format.h"
#include "linux_common/side_by_side.h"

namespace console {

namespace {

std::string Size(const drmModeModeInfo& mode) {
  return linux_common::SizeText({mode.hdisplay, mode.vdisplay});
}

// The size of the mode the connector flags preferred, 0x0 where none is.
linux_common::PixelSize NativeSize(const ConnectorReport& connector) {
  if (connector.preferred < 0) return {};
  const drmModeModeInfo& native = connector.modes[static_cast<std::size_t>(connector.preferred)];
  return {native.hdisplay, native.vdisplay};
}

}  // namespace

void CardMonitors::SayLeftAsTheyAre(const CardPlan& plan, const CardReport& report) {
  for (std::size_t r : plan.withoutMode)
    SayTrouble(name_ + " " + report.names[r] + " lists no mode; it is left as it is");
  for (const UnusableMode& unusable : plan.withUnusableMode) {
    SayTrouble(name_ + " " + report.names[unusable.report] + " reports a " +
               linux_common::SizeText({unusable.width, unusable.height}) +
               " mode, which cannot be drawn; it is left as it is");
  }
  for (std::size_t r : plan.withoutCrtc) {
    SayTrouble(name_ + " has no CRTC free for " + report.names[r] + "; it is left as it is");
  }
}

void CardMonitors::Follow(bool setEverything) {
  // Moved aside before any early return, so that a pass cut short still counts as one and
  // SayTrouble can tell lasting trouble from new.
  troublesBefore_ = std::move(troubles_);
  troubles_.clear();
  if (!facts_.dumbBuffers) {
    SayTrouble(name_ + " makes no dumb buffers; its monitors are left as they are");
    return;
  }
  if (!Available()) return;
  // Made once the program is known to be master and before the first CRTC is set. A later pass
  // must not replace it, or the program's own modes would be what is put back.
  if (found_ == nullptr) found_ = std::make_unique<SavedCrtcs>(fd_);
  CardReport report;
  // A failed read returns with monitors_ untouched, so the next pass still plans from what is
  // shown.
  if (!ReadCard(fd_, &report)) {
    SayTrouble("cannot read the monitors of " + name_ + ": " + std::strerror(errno));
    return;
  }
  std::vector<ShownMonitor> shown(monitors_.size());
  // Keeps the order of monitors_: the plan answers with indexes into this list (letGo,
  // PlannedMonitor::shown), and they are used on the monitors themselves below.
  std::transform(monitors_.begin(), monitors_.end(), shown.begin(), [](const Monitor& m) { return m.shown; });
  const CardPlan plan =
      PlanCard(shown, report.connectors, static_cast<int>(report.crtcIds.size()), setEverything);

  // No framebuffer, no connector and no mode disables the CRTC.
  for (int crtc : plan.crtcsToTurnOff) {
    drmModeSetCrtc(fd_, report.crtcIds[static_cast<std::size_t>(crtc)], 0, 0, 0, nullptr, 0, nullptr);
  }
  SayLeftAsTheyAre(plan, report);

  // A monitor's old picture goes before its new one is made, so that a
  // stream of changes never holds two pictures of one monitor; the pictures
  // of monitors that have gone go before any new one is made.
  std::vector<Monitor> old = std::move(monitors_);
  monitors_.clear();
  for (std::size_t gone : plan.letGo) old[gone].picture.reset();
  // Each monitor's buffer is made in the plan's order, before any is
  // drawn, so that under a cap on memory the monitor refused is the same
  // every time; then the new pictures are drawn side by side and each is
  // shown as soon as it is drawn.
  std::vector<Monitor> next(plan.monitors.size());
  std::vector<bool> kept(plan.monitors.size(), false);
  std::vector<std::size_t> toDraw;
  for (std::size_t k = 0; k < plan.monitors.size(); ++k) {
    const PlannedMonitor& planned = plan.monitors[k];
    Monitor& monitor = next[k];
    // A monitor that goes on takes over its old record, picture included, while a new one starts
    // without a picture. The fields refreshed after the move come from this pass's report; the
    // mode list is what ChooseMode compares in the next pass.
    if (planned.shown >= 0) monitor = std::move(old[static_cast<std::size_t>(planned.shown)]);
    monitor.name = report.names[planned.report];
    monitor.shown.connector = report.connectors[planned.report].id;
    monitor.shown.modes = report.connectors[planned.report].modes;
    monitor.native = NativeSize(report.connectors[planned.report]);
    switch (Prepare(planned, &monitor)) {
      case Readiness::kShown:
        kept[k] = true;
        break;
      case Readiness::kToSet:
        kept[k] = SetCrtc(planned, report.crtcIds[static_cast<std::size_t>(planned.crtc)], &monitor);
        break;
      case Readiness::kToDraw:
        // Maps a draw's number to its monitor: if monitors 0 and 2 need pictures, toDraw is {0, 2}
        // and draw 1 belongs to monitor 2.
        toDraw.push_back(k);
        break;
      case Readiness::kLeft:
        break;
    }
  }
  linux_common::DrawSideBySide(
      toDraw.size(), linux_common::UsableCpus(),
      [&](std::size_t i) { return next[toDraw[i]].picture->Draw(); },
      [&](std::size_t i, bool drawn) {
        // Writes kept and troubles_, neither of which bears concurrent writes, so two runs of this
        // callback must not overlap.
        const std::size_t k = toDraw[i];
        const PlannedMonitor& planned = plan.monitors[k];
        // A failed draw does not stop the CRTC from being set; whether the monitor is kept rests
        // on SetCrtc alone.
        if (!drawn) {
          SayTrouble(name_ + " " + next[k].name + " at " + Size(planned.mode) +
                     ": no memory to draw its pattern; it stays black");
        }
        kept[k] = SetCrtc(planned, report.crtcIds[static_cast<std::size_t>(planned.crtc)], &next[k]);
      });
  for (std::size_t k = 0; k < plan.monitors.size(); ++k) {
    // A monitor left or refused is dropped here, and its record is freed with next. The next pass
    // then finds nothing shown on that connector and plans a new picture, so it is tried again.
    if (!kept[k]) continue;
    next[k].shown.mode = plan.monitors[k].mode;
    next[k].shown.crtc = plan.monitors[k].crtc;
    monitors_.push_back(std::move(next[k]));
  }
  SayAlterations(report.crtcIds);
}

bool CardMonitors::Available() {
  // The seat makes the program the card's master; where another program
  // already is, no mode can be set and no picture shown.
  if (drmIsMaster(fd_)) return true;
  SayTrouble("another program has the display of " + name_ +
             " (a desktop, or another program on the console): its monitors are left as they are");
  return false;
}

// Needs monitors_ rebuilt and the CRTCs set, because it reads the gamma each CRTC holds at this
// moment.
void CardMonitors::SayAlterations(const std::vector<std::uint32_t>& crtcIds) {
  std::vector<linux_common::Notice> notices;
  for (const Monitor& monitor : monitors_) {
    const std::uint32_t crtcId = crtcIds[static_cast<std::size_t>(monitor.shown.crtc)];
    std::optional<std::vector<LutEntry>> gamma = ReadGammaLut(fd_, crtcId);
    // Decided before gamma is refilled, since afterwards its source can no longer be told. An
    // empty GAMMA_LUT still counts as present and does not fall back to the legacy ramp.
    const GammaTableKind table = gamma ? GammaTableKind::kLut : GammaTableKind::kLegacyRamp;
    if (!gamma) gamma = ReadLegacyGamma(fd_, crtcId);
    const std::vector<linux_common::Notice> found =
        MonitorNotices(name_ + " " + monitor.name, {monitor.shown.mode.hdisplay, monitor.shown.mode.vdisplay},
                       monitor.native, ClassifyGammaLut(gamma), table);
    notices.insert(notices.end(), found.begin(), found.end());
  }
  notices_.Say(notices);
}

CardMonitors::Readiness CardMonitors::Prepare(const PlannedMonitor& planned, Monitor* monitor) {
  if (planned.step == ConnectorStep::kAsShown) return Readiness::kShown;
  const int width = planned.mode.hdisplay;
  const int height = planned.mode.vdisplay;
  const std::size_t crtc = static_cast<std::size_t>(planned.crtc);
  // The formats were read at construction but the CRTC index is from this pass, so an index past
  // the end counts as having no format.
  const std::optional<ScanoutFormat> format =
      crtc < facts_.primaryFormats.size() ? ChooseScanoutFormat(facts_.primaryFormats[crtc]) : std::nullopt;
  if (!format) {
    SayTrouble(name_ + " " + monitor->name +
               " scans out no format the pattern can be written in; it is left as it is");
    return Readiness::kLeft;
  }
  // The plan compares sizes only, but another CRTC may call for another format. A 1920x1080
  // picture moved from CRTC 0 to CRTC 1 is made anew if the fourcc chosen for CRTC 1 differs.
  const bool fits = monitor->picture != nullptr && monitor->picture->Width() == width &&
                    monitor->picture->Height() == height && monitor->picture->Fourcc() == format->fourcc;
  if (planned.step != ConnectorStep::kNewPicture && fits) return Readiness::kToSet;
  monitor->picture.reset();
  std::string why;
  monitor->picture = DumbPicture::Make(fd_, width, height, *format, facts_.preferShadow, &why);
  if (monitor->picture == nullptr) {
    SayTrouble(name_ + " " + monitor->name + " at " + Size(planned.mode) + ": " + why);
    return Readiness::kLeft;
  }
  return Readiness::kToDraw;
}

// Needs a picture in place, which Prepare ensures for kToSet and kToDraw. On refusal the picture
// is freed at once rather than at the end of the pass.
bool CardMonitors::SetCrtc(const PlannedMonitor& planned, std::uint32_t crtcId, Monitor* monitor) {
  std::uint32_t connector = monitor->shown.connector;
  drmModeModeInfo mode = planned.mode;
  if (drmModeSetCrtc(fd_, crtcId, monitor->picture->Framebuffer(), 0, 0, &connector, 1, &mode) != 0) {
    SayTrouble(name_ + " " + monitor->name + " refused the " + Size(planned.mode) +
               " mode: " + std::strerror(errno));
    monitor->picture.reset();
    return false;
  }
  monitor->picture->KeepOnceShown();
  return true;
}

void CardMonitors::SayTrouble(const std::string& line) {
  if (troublesBefore_.count(line) == 0 && troubles_.count(line) == 0)
    std::fprintf(stderr, "pelcor: %s\n", line.c_str());
  // Recorded even when not printed. Otherwise trouble lasting three passes would be printed in the
  // first, be missing from the second's set, and be printed again in the third.
  troubles_.insert(line);
}

void CardMonitors::LetGoAll() {
  // Put back while the pictures still show, so that no monitor goes dark
  // between the two.
  if (found_ != nullptr) found_->PutBack();
  // With found_ empty, a second call such as the destructor's puts nothing back, and a later
  // Follow saves the CRTCs afresh.
  found_.reset();
  monitors_.clear();
}

}  // namespace console
