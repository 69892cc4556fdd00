// The monitors of one DRM card: one record a connector shown, each with its
// picture, brought in line with what the card reports in one pass a change.
#ifndef PELCOR_CONSOLE_CARD_MONITORS_H
#define PELCOR_CONSOLE_CARD_MONITORS_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/card_report.h"
#include "console/connector_plan.h"
#include "console/dumb_picture.h"
#include "console/saved_crtcs.h"
#include "linux_common/notice_board.h"

namespace console {

class CardMonitors {
 public:
  // `fd` is the card's, opened through the seat; `name` is how the lines
  // on standard error call it, such as "card0".
  CardMonitors(int fd, std::string name) : fd_(fd), name_(std::move(name)), facts_(ReadCardFacts(fd)) {}
  ~CardMonitors() { LetGoAll(); }
  CardMonitors(const CardMonitors&) = delete;
  CardMonitors& operator=(const CardMonitors&) = delete;

  // Reads the connectors and covers each connected one with its picture,
  // the pictures drawn side by side where there are CPUs for it; a monitor
  // the card refuses is named and left, and the others are covered. `setEverything` sets every CRTC
  // again, as after the display was given back.
  void Follow(bool setEverything);
  // Puts the card's CRTCs back as they were found and frees the pictures.
  void LetGoAll();
  // Whether the program may show monitors on the card, as its master;
  // where another program has its display, that is said (once while it
  // lasts) and false.
  bool Available();

 private:
  struct Monitor {
    ShownMonitor shown;
    std::string name;
    std::unique_ptr<DumbPicture> picture;
    linux_common::PixelSize native;  // the preferred mode's size, 0x0 where none is flagged
  };
  // Names the connectors the plan leaves as they are, and why.
  void SayLeftAsTheyAre(const CardPlan& plan, const CardReport& report);
  // Says what the card does to each monitor's picture, where it changed.
  void SayAlterations(const std::vector<std::uint32_t>& crtcIds);
  // What a planned monitor needs: nothing (it shows what it should), its
  // CRTC set again with the picture it has, a new picture (made here, to be
  // drawn) and its CRTC set, or nothing it can have (said why).
  enum class Readiness { kShown, kToSet, kToDraw, kLeft };
  Readiness Prepare(const PlannedMonitor& planned, Monitor* monitor);
  // Shows the monitor's picture on `crtcId`; false, having said why, where
  // the card refuses.
  bool SetCrtc(const PlannedMonitor& planned, std::uint32_t crtcId, Monitor* monitor);
  // A monitor the card cannot cover is named once, in the pass that finds
  // it, not again in every pass after while the trouble lasts; it is said
  // again once it has been away a pass and comes back.
  void SayTrouble(const std::string& line);

  int fd_;
  std::string name_;
  CardFacts facts_;
  // The CRTCs as they were before the program first set one.
  std::unique_ptr<SavedCrtcs> found_;
  std::vector<Monitor> monitors_;
  linux_common::NoticeBoard notices_;
  std::set<std::string> troubles_;  // said in this pass, and in the one before
  std::set<std::string> troublesBefore_;
};

}  // namespace console

#endif
