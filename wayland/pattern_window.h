// One output's fullscreen window: an xdg_toplevel made fullscreen on that
// output, showing the pattern for the output's device pixels.
#ifndef PELCOR_WAYLAND_PATTERN_WINDOW_H
#define PELCOR_WAYLAND_PATTERN_WINDOW_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "linux_common/notice_board.h"
#include "wayland/globals.h"
#include "wayland/output_plan.h"
#include "wayland/outputs.h"
#include "wayland/shm_picture.h"

namespace wayland {

class PatternWindow {
 public:
  // `closed` is set when the compositor asks the window to close.
  PatternWindow(const Globals& globals, Output* output, bool* closed);
  ~PatternWindow();
  PatternWindow(const PatternWindow&) = delete;
  PatternWindow& operator=(const PatternWindow&) = delete;

  const Output& ForOutput() const { return *output_; }
  // The output may no longer be what the picture shows: the window waits
  // for Refresh. A new window waits for its first picture.
  void MarkStale() { stale_ = true; }
  bool IsStale() const { return stale_; }
  // The picture drawn anew for the output as it now is, unless the one
  // there shows it already, in three steps: PrepareRefresh makes the new
  // picture's buffer (and says whether there is one to draw), DrawNext
  // draws it, touching nothing but its memory, so that several windows'
  // pictures may be drawn on threads of their own, and FinishRefresh shows
  // it once the compositor has configured the window.
  bool PrepareRefresh();
  bool DrawNext();
  void FinishRefresh(bool drawn);
  // Acknowledges the compositor's latest configure, if one is unanswered,
  // and commits what is to be shown.
  void AnswerConfigure();
  // Asks to be fullscreen on the window's output.
  void AskFullscreen();
  // Asks anew, out of fullscreen and back, so that the compositor puts the
  // window in front on its output again, and focuses it where that output
  // has the focus.
  void AskFullscreenAgain();

 private:
  static const xdg_surface_listener kSurfaceListener;
  static const xdg_toplevel_listener kToplevelListener;
  static const wp_fractional_scale_v1_listener kFractionalScaleListener;
  static void OnSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial);
  static void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
  static void OnToplevelClose(void* data, xdg_toplevel*);
  static void OnConfigureBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
  static void OnWmCapabilities(void*, xdg_toplevel*, wl_array*) {}
  static void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale);

  OutputPlan CurrentPlan() const;
  void Show();
  // Says when the output's mode changes from its native one or back.
  void SayMode();

  const Globals& globals_;
  Output* output_;
  bool* closed_;
  wl_surface* surface_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractionalScale_ = nullptr;
  int preferredScale120_ = 0;
  bool stale_ = true;
  // The serial of a configure not yet acknowledged; configured_ once one
  // has been, when a picture may be shown.
  std::optional<std::uint32_t> unansweredConfigure_;
  bool configured_ = false;
  OutputPlan plan_;
  std::string warned_;
  // What has been said of the output's mode.
  linux_common::NoticeBoard notices_;
  // The picture on the screen, and a newer one until it is shown: the
  // compositor may read a buffer until another has replaced it.
  std::unique_ptr<ShmPicture> shownPicture_;
  std::unique_ptr<ShmPicture> nextPicture_;
};

}  // namespace wayland

#endif
