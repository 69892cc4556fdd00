// How the monitors of a card follow what it reports: the mode each
// connector shows, the CRTC it takes, what is drawn again and what is let go.
#include "console/connector_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using console::CardPlan;
using console::ChooseMode;
using console::ConnectorReport;
using console::ConnectorStep;
using console::PlanCard;
using console::ShownMonitor;

// Builds a mode with made-up but consistent timings, the blanking being 160 pixels and 30 lines.
// The clock is in kHz: 2080 * 1110 / 1000 is 2308, times 60 gives 138480 for 1080 lines at 60 Hz.
// The product is taken in long long because a 65535 by 65535 mode would overflow an int.
drmModeModeInfo Mode(int width, int height, int refresh = 60) {
  drmModeModeInfo mode = {};
  mode.hdisplay = static_cast<std::uint16_t>(width);
  mode.vdisplay = static_cast<std::uint16_t>(height);
  mode.htotal = static_cast<std::uint16_t>(width + 160);
  mode.vtotal = static_cast<std::uint16_t>(height + 30);
  mode.clock =
      static_cast<std::uint32_t>(static_cast<long long>(width + 160) * (height + 30) / 1000 * refresh);
  mode.vrefresh = static_cast<std::uint32_t>(refresh);
  return mode;
}

const drmModeModeInfo k1080 = Mode(1920, 1080);
// The same size as k1080 with another clock and refresh, for the cases where comparing sizes alone
// would pick the wrong mode.
const drmModeModeInfo k1080At50 = Mode(1920, 1080, 50);
const drmModeModeInfo k900 = Mode(1600, 900);
const drmModeModeInfo k768 = Mode(1024, 768);
const drmModeModeInfo kPortrait = Mode(768, 1024);

// preferred and lit are indexes into modes and litCrtc is the index of a CRTC, with -1 for none in
// each. possibleCrtcs is a bit mask: 0x1 is CRTC 0 alone, 0x3 is CRTCs 0 and 1, and the default
// allows CRTCs 0 to 3.
ConnectorReport Report(std::uint32_t id, std::vector<drmModeModeInfo> modes, int preferred,
                       std::uint32_t possibleCrtcs = 0xF, int lit = -1, int litCrtc = -1) {
  ConnectorReport report;
  report.id = id;
  report.modes = std::move(modes);
  report.preferred = preferred;
  report.possibleCrtcs = possibleCrtcs;
  report.lit = lit;
  report.litCrtc = litCrtc;
  return report;
}

// modes is the whole list the connector reported when the picture was put up, not just the mode in
// use: a later report is compared with it to tell whether the choice of mode must be made afresh.
ShownMonitor Shown(std::uint32_t connector, const drmModeModeInfo& mode, int crtc,
                   std::vector<drmModeModeInfo> modes) {
  ShownMonitor shown;
  shown.connector = connector;
  shown.mode = mode;
  shown.crtc = crtc;
  shown.modes = std::move(modes);
  return shown;
}

// What each pass gives the monitors the next pass starts from, as the
// program keeps them.
std::vector<ShownMonitor> ShownAfter(const CardPlan& plan, const std::vector<ConnectorReport>& reports) {
  // A planned monitor names its connector by position in reports, so the id and the mode list are
  // looked up there. The result follows the plan's order, and the next plan's shown and letGo are
  // positions in this list.
  std::vector<ShownMonitor> shown;
  for (const auto& monitor : plan.monitors) {
    shown.push_back(
        Shown(reports[monitor.report].id, monitor.mode, monitor.crtc, reports[monitor.report].modes));
  }
  return shown;
}

TEST(ConsoleChooseMode, TakesTheLitModeThenThePreferredOneAndKeepsItUntilTheModesChange) {
  const std::vector<drmModeModeInfo> modes = {k1080, k900, k768};
  const ShownMonitor shownAt900 = Shown(7, k900, 0, modes);
  // k900 is still on offer in the new report, but the list has gained k1080. The changed list
  // alone is enough to drop the mode shown and take the preferred one.
  const ShownMonitor shownBeforeResize = Shown(7, k900, 0, {k900, k768});
  // Both modes are 1920x1080, so a search by size would stop at index 0. The expected index 1
  // needs the refresh compared as well.
  const ShownMonitor shownAt50 = Shown(7, k1080At50, 0, {k1080, k1080At50});
  struct Case {
    const char* what;
    ConnectorReport report;
    const ShownMonitor* shown;
    int mode;
  } cases[] = {
      {"dark: its preferred mode", Report(7, modes, 1), nullptr, 1},
      {"dark, none preferred: its first", Report(7, modes, -1), nullptr, 0},
      {"dark, preferred out of range: its first", Report(7, modes, 5), nullptr, 0},
      {"lit: the mode it shows, not the preferred", Report(7, modes, 0, 0xF, 2, 0), nullptr, 2},
      {"lit out of range: the preferred", Report(7, modes, 1, 0xF, 9, 0), nullptr, 1},
      {"shown, same modes: the mode shown", Report(7, modes, 0, 0xF, 0, 0), &shownAt900, 1},
      {"shown, modes changed: the new preferred", Report(7, modes, 0), &shownBeforeResize, 0},
      {"shown at another refresh of one size: that one", Report(7, {k1080, k1080At50}, 0), &shownAt50, 1},
      {"no modes", Report(7, {}, -1), nullptr, -1},
      {"no modes, shown before", Report(7, {}, -1), &shownAt900, -1},
  };
  // The result is an index into the report's own modes, not into the list kept with the shown
  // monitor, and -1 when the report lists none, even if a picture was up before.
  for (const Case& c : cases) EXPECT_EQ(ChooseMode(c.report, c.shown), c.mode) << c.what;
}

TEST(ConsolePlanCard, GivesEachConnectorACrtcItsLitOneFirst) {
  // Connector 1 is lit on CRTC 1; 2 can use either; 3 only CRTC 0, which 2
  // takes first; 4 lists no mode.
  const std::vector<ConnectorReport> reports = {
      Report(1, {k1080}, 0, 0x3, 0, 1),
      Report(2, {k768}, 0, 0x3),
      Report(3, {kPortrait}, 0, 0x1),
      Report(4, {}, -1, 0x3),
  };
  // The arguments are what is shown now, what the card reports, how many CRTCs it has, and whether
  // each CRTC must be set again even if nothing changed.
  const CardPlan plan = PlanCard({}, reports, 2, false);
  ASSERT_EQ(plan.monitors.size(), 2U);
  EXPECT_EQ(plan.monitors[0].report, 0U);
  EXPECT_EQ(plan.monitors[0].crtc, 1);
  EXPECT_EQ(plan.monitors[1].report, 1U);
  EXPECT_EQ(plan.monitors[1].crtc, 0);
  for (const auto& monitor : plan.monitors) {
    // With nothing shown before, there is no picture to keep: each monitor needs a new one, and
    // its index into the shown list is -1.
    EXPECT_EQ(monitor.step, ConnectorStep::kNewPicture);
    EXPECT_EQ(monitor.shown, -1);
  }
  // These lists hold positions in reports, not connector ids: connector 3 is position 2 and
  // connector 4 is position 3.
  EXPECT_EQ(plan.withoutCrtc, std::vector<std::size_t>{2});
  EXPECT_EQ(plan.withoutMode, std::vector<std::size_t>{3});
  EXPECT_TRUE(plan.letGo.empty());
  EXPECT_TRUE(plan.crtcsToTurnOff.empty());
}

// Checks both sides of each limit: kLargestModeSide itself is accepted and one more is refused, as
// is a zero in either direction.
TEST(ConsolePlanCard, RefusesAModeOfNoSizeOrBeyondAnyScanOut) {
  struct Case {
    const char* what;
    drmModeModeInfo mode;
    bool usable;
  } cases[] = {
      {"1080p", k1080, true},
      {"the largest side", Mode(console::kLargestModeSide, 1080), true},
      {"no width", Mode(0, 1080), false},
      {"no height", Mode(1920, 0), false},
      {"a side beyond any scan-out", Mode(console::kLargestModeSide + 1, 1080), false},
      {"the largest a report can hold", Mode(65535, 65535), false},
  };
  for (const Case& c : cases) {
    // The refused connector comes first and may use the card's one CRTC:
    // it must not keep the monitor after it from having it.
    const CardPlan plan = PlanCard({}, {Report(1, {c.mode}, 0, 0x1), Report(2, {k768}, 0, 0x1)}, 1, false);
    // A usable first mode wins the single CRTC, so the second connector must turn up in
    // withoutCrtc. That shows the two really compete for it, and that in the refused cases the
    // CRTC was free because of the refusal.
    if (c.usable) {
      ASSERT_EQ(plan.monitors.size(), 1U) << c.what;
      EXPECT_EQ(plan.monitors[0].report, 0U) << c.what;
      EXPECT_TRUE(plan.withUnusableMode.empty()) << c.what;
      EXPECT_EQ(plan.withoutCrtc, std::vector<std::size_t>{1}) << c.what;
    } else {
      ASSERT_EQ(plan.withUnusableMode.size(), 1U) << c.what;
      EXPECT_EQ(plan.withUnusableMode[0].report, 0U) << c.what;
      // The refused size is handed back with the report's position, unchanged even where it is
      // zero.
      EXPECT_EQ(plan.withUnusableMode[0].width, c.mode.hdisplay) << c.what;
      EXPECT_EQ(plan.withUnusableMode[0].height, c.mode.vdisplay) << c.what;
      ASSERT_EQ(plan.monitors.size(), 1U) << c.what;
      EXPECT_EQ(plan.monitors[0].report, 1U) << c.what;
      EXPECT_EQ(plan.monitors[0].crtc, 0) << c.what;
      EXPECT_TRUE(plan.withoutCrtc.empty()) << c.what;
    }
  }
}

TEST(ConsolePlanCard, AConnectorWithoutModesTakesNoCrtc) {
  // A connected connector still probing lists no mode; the monitor after it
  // gets the card's one CRTC.
  const CardPlan plan = PlanCard({}, {Report(31, {}, -1, 0x1), Report(32, {k1080}, 0, 0x1)}, 1, false);
  // A connector with no mode is listed under withoutMode alone. Listing it under withoutCrtc too
  // would blame a shortage of CRTCs that does not exist.
  EXPECT_EQ(plan.withoutMode, std::vector<std::size_t>{0});
  EXPECT_TRUE(plan.withoutCrtc.empty());
  ASSERT_EQ(plan.monitors.size(), 1U);
  EXPECT_EQ(plan.monitors[0].report, 1U);
  EXPECT_EQ(plan.monitors[0].crtc, 0);
}

// Handing out CRTCs in report order is not enough. In the first case connector 1 may use 0 or 1
// and connector 2 just 0: giving 0 to the first would leave the second dark, so the first must go
// to 1. Covering more monitors outranks keeping a lit one in place, and keeping a lit one outranks
// the order of the reports.
TEST(ConsolePlanCard, CoversAsManyMonitorsAsTheCrtcsCanDrive) {
  struct Case {
    const char* what;
    std::vector<ConnectorReport> reports;
    int crtcCount;
    std::vector<int> crtcs;  // for each report, -1 for none
  } cases[] = {
      {"the first takes the CRTC the second alone can use",
       {Report(1, {k1080}, 0, 0x3), Report(2, {k768}, 0, 0x1)},
       2,
       {1, 0}},
      {"a lit monitor moves so that another is covered",
       {Report(1, {k1080}, 0, 0x3, 0, 0), Report(2, {k768}, 0, 0x1)},
       2,
       {1, 0}},
      {"a lit monitor stays where both are covered either way",
       {Report(1, {k1080}, 0, 0x3, 0, 1), Report(2, {k768}, 0, 0x3)},
       2,
       {1, 0}},
      {"three on two: the earlier ones",
       {Report(1, {k1080}, 0, 0x3), Report(2, {k768}, 0, 0x3), Report(3, {k900}, 0, 0x3)},
       2,
       {0, 1, -1}},
      {"three on two, one of them lit: it stays",
       {Report(1, {k1080}, 0, 0x3), Report(2, {k768}, 0, 0x3), Report(3, {k900}, 0, 0x3, 0, 1)},
       2,
       {0, -1, 1}},
      {"no CRTC can drive it", {Report(1, {k1080}, 0, 0x0)}, 2, {-1}},
  };
  for (const Case& c : cases) {
    const CardPlan plan = PlanCard({}, c.reports, c.crtcCount, false);
    // Starts at -1 for each report, so one that the plan leaves out compares as having no CRTC.
    std::vector<int> crtcs(c.reports.size(), -1);
    for (const auto& monitor : plan.monitors) crtcs[monitor.report] = monitor.crtc;
    EXPECT_EQ(crtcs, c.crtcs) << c.what;
  }
}

// Every way of giving the CRTCs to the reports, for a check by brute force:
// how many are covered at most, and of those, how few lit monitors move.
void BestByBruteForce(const std::vector<ConnectorReport>& reports, int crtcCount, std::size_t r,
                      std::vector<bool>* taken, int covered, int moved, int* bestCovered, int* bestMoved) {
  // Each report has been decided. More covered wins, and fewer moved breaks a tie. The caller
  // starts bestCovered at -1, so the first assignment reached is recorded even if it covers
  // nothing.
  if (r == reports.size()) {
    if (covered > *bestCovered || (covered == *bestCovered && moved < *bestMoved)) {
      *bestCovered = covered;
      *bestMoved = moved;
    }
    return;
  }
  // An index of a CRTC, or -1 for a dark connector, which can never count as moved.
  const int lit = reports[r].litCrtc;
  // First try leaving this report without a CRTC, which may free one for a later report. A lit
  // monitor that goes dark this way counts as moved.
  BestByBruteForce(reports, crtcCount, r + 1, taken, covered, moved + (lit >= 0 ? 1 : 0), bestCovered,
                   bestMoved);
  for (int c = 0; c < crtcCount; ++c) {
    // Skips a CRTC held by an earlier report or not in this report's mask. The mark set below is
    // cleared after the recursion, so the next choice starts from the same state.
    if ((*taken)[static_cast<std::size_t>(c)] || (reports[r].possibleCrtcs & (1U << c)) == 0) continue;
    (*taken)[static_cast<std::size_t>(c)] = true;
    // A monitor lit on CRTC 1 adds one move when given CRTC 0 and none when given CRTC 1.
    BestByBruteForce(reports, crtcCount, r + 1, taken, covered + 1, moved + (lit >= 0 && lit != c ? 1 : 0),
                     bestCovered, bestMoved);
    (*taken)[static_cast<std::size_t>(c)] = false;
  }
}

// Compares the plan with the best result of an exhaustive search. The search yields two counts and
// no assignment, because several assignments can be equally good and the plan may pick any of
// them.
TEST(ConsolePlanCard, NoAssignmentCoversMoreOrMovesFewerLitMonitors) {
  // Every card of up to four connectors on up to three CRTCs, each
  // connector with a mask and lit or dark, from a fixed sequence.
  unsigned seed = 12345;
  // Unsigned arithmetic wraps by definition, so each run makes the same cards and the round number
  // in a failure message is enough to find the card again. The result comes from the upper bits
  // because the low bits of such a generator repeat after a short period.
  const auto next = [&seed](unsigned below) {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 16) % below;
  };
  for (int round = 0; round < 2000; ++round) {
    const int crtcCount = 1 + static_cast<int>(next(3));
    const std::size_t count = 1 + next(4);
    std::vector<ConnectorReport> reports;
    std::vector<bool> litTaken(static_cast<std::size_t>(crtcCount), false);
    for (std::size_t r = 0; r < count; ++r) {
      // The mask may come out as 0, a connector no CRTC can drive. Such a report must end up in
      // withoutCrtc.
      const std::uint32_t mask = next(1U << crtcCount);
      int lit = -1;
      // Ranges from -1, a dark connector, to crtcCount - 1.
      const int wanted = static_cast<int>(next(static_cast<unsigned>(crtcCount) + 1)) - 1;
      // A connector is lit only on a CRTC its mask allows and that no earlier connector is lit on,
      // so the made-up card does not contradict itself. Otherwise it stays dark.
      if (wanted >= 0 && (mask & (1U << wanted)) != 0 && !litTaken[static_cast<std::size_t>(wanted)]) {
        lit = wanted;
        litTaken[static_cast<std::size_t>(wanted)] = true;
      }
      reports.push_back(Report(static_cast<std::uint32_t>(r + 1), {k1080}, 0, mask, lit >= 0 ? 0 : -1, lit));
    }
    const CardPlan plan = PlanCard({}, reports, crtcCount, false);
    std::vector<bool> used(static_cast<std::size_t>(crtcCount), false);
    int moved = 0;
    std::vector<bool> covered(count, false);
    for (const auto& monitor : plan.monitors) {
      // The plan must first be a legal one, with no CRTC given twice and none outside the
      // connector's mask. Without these two checks an illegal plan could reach the right counts.
      ASSERT_FALSE(used[static_cast<std::size_t>(monitor.crtc)]) << "round " << round;
      used[static_cast<std::size_t>(monitor.crtc)] = true;
      ASSERT_NE(reports[monitor.report].possibleCrtcs & (1U << monitor.crtc), 0U) << "round " << round;
      covered[monitor.report] = true;
      if (reports[monitor.report].litCrtc >= 0 && reports[monitor.report].litCrtc != monitor.crtc) ++moved;
    }
    // A lit monitor left without a CRTC counts as moved, just as in the search. The two totals can
    // be compared only if both count this way.
    for (std::size_t r = 0; r < count; ++r) {
      if (!covered[r] && reports[r].litCrtc >= 0) ++moved;
    }
    int bestCovered = -1;
    int bestMoved = 0;
    std::vector<bool> taken(static_cast<std::size_t>(crtcCount), false);
    BestByBruteForce(reports, crtcCount, 0, &taken, 0, 0, &bestCovered, &bestMoved);
    ASSERT_EQ(static_cast<int>(plan.monitors.size()), bestCovered) << "round " << round;
    ASSERT_EQ(moved, bestMoved) << "round " << round;
    // Each report here has a usable mode, so one that is not covered has a single place to go,
    // withoutCrtc, and the two lists together must account for all of them.
    ASSERT_EQ(plan.monitors.size() + plan.withoutCrtc.size(), count) << "round " << round;
  }
}

TEST(ConsolePlanCard, AMonitorMovedToAnotherCrtcLeavesTheOldOneDark) {
  // Shown on CRTC 1, its connector can now only be driven by CRTC 0.
  const std::vector<ShownMonitor> shown = {Shown(1, k1080, 1, {k1080})};
  const CardPlan plan = PlanCard(shown, {Report(1, {k1080}, 0, 0x1)}, 2, false);
  ASSERT_EQ(plan.monitors.size(), 1U);
  EXPECT_EQ(plan.monitors[0].crtc, 0);
  // The size is unchanged, so the picture already drawn serves on the new CRTC and just the CRTC
  // has to be set. CRTC 1 then drives nothing and must be turned off, or it would be left running.
  EXPECT_EQ(plan.monitors[0].step, ConnectorStep::kSetCrtcAgain);
  EXPECT_EQ(plan.crtcsToTurnOff, std::vector<int>{1});
}

TEST(ConsolePlanCard, AShownMonitorKeepsItsCrtcBeforeANewcomerLitOnIt) {
  const std::vector<ShownMonitor> shown = {Shown(1, k1080, 0, {k1080})};
  // Connector 2 came up lit on CRTC 0 (another program set it while the
  // display was away): it gets the other CRTC.
  const std::vector<ConnectorReport> reports = {Report(2, {k768}, 0, 0x3, 0, 0), Report(1, {k1080}, 0, 0x3)};
  // The newcomer is first in the reports and lit on CRTC 0, yet the monitor already shown there
  // has the stronger claim. Moving it would disturb a picture that needs no change.
  const CardPlan plan = PlanCard(shown, reports, 2, false);
  ASSERT_EQ(plan.monitors.size(), 2U);
  EXPECT_EQ(plan.monitors[0].crtc, 1);
  EXPECT_EQ(plan.monitors[0].step, ConnectorStep::kNewPicture);
  EXPECT_EQ(plan.monitors[1].crtc, 0);
  // The position in the shown list, found by connector id: connector 1 is second in the reports
  // but first among the shown.
  EXPECT_EQ(plan.monitors[1].shown, 0);
  EXPECT_EQ(plan.monitors[1].step, ConnectorStep::kAsShown);
}

// The step follows from what differs. Another size needs a new picture; another refresh or another
// CRTC keeps the picture and sets the CRTC again; no difference leaves the monitor alone.
TEST(ConsolePlanCard, DrawsAgainOnlyWhatChangedSize) {
  const std::vector<drmModeModeInfo> modes = {k1080, k1080At50, k900};
  const std::vector<ShownMonitor> shown = {Shown(1, k1080, 0, modes)};
  struct Case {
    const char* what;
    ConnectorReport report;
    // Set when the display has been given back. It raises kAsShown to kSetCrtcAgain, but a resized
    // monitor still gets kNewPicture.
    bool setEverything;
    ConnectorStep step;
    drmModeModeInfo mode;
  } cases[] = {
      {"unchanged", Report(1, modes, 0, 0x3), false, ConnectorStep::kAsShown, k1080},
      {"unchanged, display given back", Report(1, modes, 0, 0x3), true, ConnectorStep::kSetCrtcAgain, k1080},
      {"resized", Report(1, {k900, k768}, 0, 0x3), false, ConnectorStep::kNewPicture, k900},
      {"resized, display given back", Report(1, {k900, k768}, 0, 0x3), true, ConnectorStep::kNewPicture,
       k900},
      {"new modes, same size at another refresh", Report(1, {k1080At50, k900}, 0, 0x3), false,
       ConnectorStep::kSetCrtcAgain, k1080At50},
      {"its CRTC no longer drives it", Report(1, modes, 0, 0x2), false, ConnectorStep::kSetCrtcAgain, k1080},
  };
  for (const Case& c : cases) {
    const CardPlan plan = PlanCard(shown, {c.report}, 2, c.setEverything);
    ASSERT_EQ(plan.monitors.size(), 1U) << c.what;
    EXPECT_EQ(plan.monitors[0].step, c.step) << c.what;
    // Compares timings rather than sizes, since the case with k1080At50 has the same width and
    // height as the mode shown before.
    EXPECT_TRUE(console::SameTimings(plan.monitors[0].mode, c.mode)) << c.what;
    EXPECT_EQ(plan.monitors[0].shown, 0) << c.what;
    EXPECT_TRUE(plan.letGo.empty()) << c.what;
  }
}

TEST(ConsolePlanCard, LetsGoOfUnpluggedMonitorsAndTurnsOffOnlyCrtcsNoOneDrives) {
  const std::vector<ShownMonitor> shown = {Shown(1, k1080, 0, {k1080}), Shown(2, k768, 1, {k768}),
                                           Shown(3, k900, 2, {k900})};
  // 1 stays; 2 and 3 are unplugged; 4 is plugged in and can only use
  // CRTC 1, which 2 let go.
  const std::vector<ConnectorReport> reports = {Report(1, {k1080}, 0, 0x7), Report(4, {kPortrait}, 0, 0x2)};
  const CardPlan plan = PlanCard(shown, reports, 3, false);
  ASSERT_EQ(plan.monitors.size(), 2U);
  EXPECT_EQ(plan.monitors[0].step, ConnectorStep::kAsShown);
  EXPECT_EQ(plan.monitors[1].crtc, 1);
  EXPECT_EQ(plan.monitors[1].step, ConnectorStep::kNewPicture);
  // These are positions in the shown list, so 1 and 2 stand for connectors 2 and 3.
  EXPECT_EQ(plan.letGo, (std::vector<std::size_t>{1, 2}));
  // CRTC 1 was let go by connector 2 but taken over by connector 4 in the same plan, so turning it
  // off would darken the newcomer. Just CRTC 2 is left without a monitor.
  EXPECT_EQ(plan.crtcsToTurnOff, std::vector<int>{2});
}

TEST(ConsolePlanCard, NoMonitorLeavesNothingShownAndEveryCrtcOff) {
  const std::vector<ShownMonitor> shown = {Shown(1, k1080, 0, {k1080}), Shown(2, k768, 1, {k768})};
  // An empty report list is a valid input: all that was shown is let go and its CRTCs are turned
  // off.
  const CardPlan plan = PlanCard(shown, {}, 2, false);
  EXPECT_TRUE(plan.monitors.empty());
  EXPECT_EQ(plan.letGo, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(plan.crtcsToTurnOff, (std::vector<int>{0, 1}));
}

TEST(ConsolePlanCard, AStreamOfChangesEndsAsAFreshStartWould) {
  // Each pass starts from what the one before showed; the last must be what
  // a program started at the end would show.
  const std::vector<std::vector<ConnectorReport>> passes = {
      {Report(1, {k1080}, 0, 0x3), Report(2, {k768}, 0, 0x3)},
      {Report(1, {k900}, 0, 0x3)},
      {Report(1, {k900}, 0, 0x3), Report(2, {kPortrait}, 0, 0x3), Report(3, {k768}, 0, 0x3)},
      {Report(2, {k1080, k900}, 1, 0x3), Report(3, {k768}, 0, 0x3)},
  };
  std::vector<ShownMonitor> shown;
  CardPlan plan;
  for (const auto& reports : passes) {
    // The order matters: the plan is made from the previous pass's monitors before ShownAfter
    // replaces them.
    plan = PlanCard(shown, reports, 2, false);
    shown = ShownAfter(plan, reports);
  }
  const CardPlan fresh = PlanCard({}, passes.back(), 2, false);
  ASSERT_EQ(shown.size(), fresh.monitors.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // CRTC numbers are left out of the comparison. A shown monitor keeps the CRTC it holds, so the
    // numbers can depend on the earlier passes while the modes may not.
    EXPECT_TRUE(console::SameTimings(shown[i].mode, fresh.monitors[i].mode)) << i;
  }
  // Connector 2 was at 768x1024 or waiting for a CRTC. Its mode list then changed, so its new
  // preferred mode, index 1 and 1600 wide, applies. Connector 3 gets a CRTC now that connector 1
  // is gone.
  EXPECT_EQ(shown[0].mode.hdisplay, 1600);
  EXPECT_EQ(shown[1].mode.hdisplay, 1024);
}

}  // namespace
