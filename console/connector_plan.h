// How the monitors of one card follow a change: which mode each connected
// connector shows, on which CRTC, whether its picture must be drawn anew
// or only set again, and which monitors are let go. Pure arithmetic on what
// the card reports, so that every rule is tested without a card.
#ifndef PELCOR_CONSOLE_CONNECTOR_PLAN_H
#define PELCOR_CONSOLE_CONNECTOR_PLAN_H

#include <xf86drmMode.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace console {

// One connected connector as the card reports it now.
struct ConnectorReport {
  std::uint32_t id = 0;
  std::vector<drmModeModeInfo> modes;  // in the card's order
  int preferred = -1;                  // the mode flagged preferred, or -1
  int lit = -1;                        // the mode its CRTC shows now, or -1 when dark
  int litCrtc = -1;                    // the index of that CRTC, or -1
  std::uint32_t possibleCrtcs = 0;     // bit i: CRTC i can drive it, through any of its encoders
};

// What the program shows on a connector: the plan's answer of the pass
// before.
struct ShownMonitor {
  std::uint32_t connector = 0;
  drmModeModeInfo mode = {};
  int crtc = -1;
  std::vector<drmModeModeInfo> modes;  // the connector's modes when it was planned
};

enum class ConnectorStep {
  kAsShown,       // shown as it is: nothing to do
  kSetCrtcAgain,  // the picture still fits: only the CRTC is set again
  kNewPicture,    // a new size, or a new monitor: a picture drawn for it, then set
};

struct PlannedMonitor {
  std::size_t report = 0;  // its place in the reports
  ConnectorStep step = ConnectorStep::kNewPicture;
  drmModeModeInfo mode = {};
  int crtc = -1;
  int shown = -1;  // the shown monitor it continues, or -1 for a new one
};

// The largest side of a mode the program draws: beyond any scan-out a card
// offers, so a larger one (or one of no size) is a report not to be
// trusted, and its monitor is refused rather than drawn.
constexpr int kLargestModeSide = 16384;

// A connector whose mode has a side of 0 or above kLargestModeSide.
struct UnusableMode {
  std::size_t report = 0;
  int width = 0;
  int height = 0;
};

struct CardPlan {
  std::vector<PlannedMonitor> monitors;        // in the reports' order
  std::vector<std::size_t> letGo;              // shown monitors no planned one continues
  std::vector<std::size_t> withoutCrtc;        // reports no free CRTC can drive
  std::vector<std::size_t> withoutMode;        // reports of a connector that lists no mode
  std::vector<UnusableMode> withUnusableMode;  // reports whose mode cannot be drawn
  std::vector<int> crtcsToTurnOff;             // CRTCs shown monitors drove that no planned one drives
};

// Two modes are one when their timings and flags are: the name and the
// type bits (preferred, driver) say nothing of what the monitor shows.
bool SameTimings(const drmModeModeInfo& a, const drmModeModeInfo& b);

// The mode a connector is to show. A monitor already shown keeps its mode
// while the connector lists the same modes; once they change (a hotplug
// told of a new monitor, or a new size), it takes the new preferred one. A
// connector not shown yet keeps the mode it is lit with, and a dark one
// takes its preferred mode, or its first where none is flagged. -1 when it
// lists none.
int ChooseMode(const ConnectorReport& report, const ShownMonitor* shown);

// The plan for one card with `crtcCount` CRTCs. Only connectors with a mode
// to show take part in the CRTCs, which cover as many of them as can be
// covered; of the ways to cover that many, the one that moves the fewest lit
// monitors off their CRTC (a monitor the program shows keeping its own
// before a connector found lit on it), and then the earlier connectors on
// the lower CRTCs. `setEverything` (the display given
// back after a switch of the virtual terminal, when another program may
// have set the CRTCs) sets every kept monitor again.
CardPlan PlanCard(const std::vector<ShownMonitor>& shown, const std::vector<ConnectorReport>& reports,
                  int crtcCount, bool setEverything);

}  // namespace console

#endif
