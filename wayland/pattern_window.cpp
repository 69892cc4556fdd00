#include "wayland/pattern_window.h"

#include <cstdint>
#include <cstdio>

namespace wayland {

namespace {

bool SameShowing(const OutputPlan& a, const OutputPlan& b) {
  return a.deviceWidth == b.deviceWidth && a.deviceHeight == b.deviceHeight &&
         a.bufferScale == b.bufferScale && a.useViewport == b.useViewport &&
         a.viewportWidth == b.viewportWidth && a.viewportHeight == b.viewportHeight;
}

}  // namespace

const xdg_surface_listener PatternWindow::kSurfaceListener = {OnSurfaceConfigure};
const xdg_toplevel_listener PatternWindow::kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                                OnConfigureBounds, OnWmCapabilities};
const wp_fractional_scale_v1_listener PatternWindow::kFractionalScaleListener = {OnPreferredScale};

PatternWindow::PatternWindow(const Globals& globals, Output* output, bool* closed)
    : globals_(globals), output_(output), closed_(closed) {
  surface_ = wl_compositor_create_surface(globals_.compositor);
  if (globals_.fractionalScales != nullptr) {
    fractionalScale_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(globals_.fractionalScales, surface_);
    wp_fractional_scale_v1_add_listener(fractionalScale_, &kFractionalScaleListener, this);
  }
  if (globals_.viewporter != nullptr) viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
  xdgSurface_ = xdg_wm_base_get_xdg_surface(globals_.wmBase, surface_);
  xdg_surface_add_listener(xdgSurface_, &kSurfaceListener, this);
  toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
  xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
  xdg_toplevel_set_title(toplevel_, "Pelcor");
  // The application's id, as its desktop entry and metainfo name it.
  xdg_toplevel_set_app_id(toplevel_, "io.github.pelcor.Pelcor");
  // Asked before the first commit, so that the window opens on its own
  // output rather than on the focused one.
  AskFullscreen();
  wl_surface_commit(surface_);
}

PatternWindow::~PatternWindow() {
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  if (fractionalScale_ != nullptr) wp_fractional_scale_v1_destroy(fractionalScale_);
  // xdg-shell wants the toplevel gone before its xdg_surface, and that before the wl_surface.
  xdg_toplevel_destroy(toplevel_);
  xdg_surface_destroy(xdgSurface_);
  wl_surface_destroy(surface_);
}

void PatternWindow::AskFullscreen() {
  xdg_toplevel_set_fullscreen(toplevel_, output_->Handle());
}

void PatternWindow::AskFullscreenAgain() {
  // A compositor may take a second ask for what the window already is as
  // nothing to do (sway does).
  xdg_toplevel_unset_fullscreen(toplevel_);
  AskFullscreen();
}

OutputPlan PatternWindow::CurrentPlan() const {
  OutputReport report = output_->Report();
  // The fractional scale is told to the surface and not to the output, so it is added to this
  // window's copy of the report.
  report.preferredScale120 = preferredScale120_;
  return PlanOutput(report, viewport_ != nullptr);
}

void PatternWindow::SayMode() {
  notices_.Say({ModeNotice(output_->Name(), output_->Report())});
}

bool PatternWindow::PrepareRefresh() {
  stale_ = false;
  SayMode();
  const OutputPlan plan = CurrentPlan();
  const bool drawn = shownPicture_ != nullptr || nextPicture_ != nullptr;
  if (drawn && SameShowing(plan, plan_)) return false;
  plan_ = plan;
  if (!plan_.exact && plan_.why != warned_) {
    std::fprintf(stderr, "pelcor: output %s cannot be shown exactly: %s\n", output_->Name().c_str(),
                 plan_.why.c_str());
    warned_ = plan_.why;
  }
  // Nothing is drawn for numbers beyond any output; what the window shows
  // stays until the compositor reports the output anew.
  if (!plan_.drawable) return false;
  nextPicture_ = ShmPicture::Create(globals_.shm, plan_.deviceWidth, plan_.deviceHeight);
  if (nextPicture_ == nullptr && configured_) Show();
  return nextPicture_ != nullptr;
}

bool PatternWindow::DrawNext() {
  return nextPicture_->DrawPattern();
}

void PatternWindow::FinishRefresh(bool drawn) {
  if (!drawn) {
    std::fprintf(stderr, "pelcor: no pattern for the %dx%d output; it stays black\n", nextPicture_->Width(),
                 nextPicture_->Height());
  }
  if (configured_) Show();
}

void PatternWindow::AnswerConfigure() {
  if (!unansweredConfigure_.has_value()) return;
  // The latest serial answers those before it too.
  xdg_surface_ack_configure(xdgSurface_, *unansweredConfigure_);
  unansweredConfigure_.reset();
  configured_ = true;
  Show();
}

void PatternWindow::Show() {
  if (nextPicture_ == nullptr) {
    // Nothing new to attach, but an acknowledged configure takes effect only with a commit; the
    // buffer already there stays.
    wl_surface_commit(surface_);
    return;
  }
  if (wl_surface_get_version(surface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
    // At a bufferScale of 2 and without a viewport, a 3840x2160 picture makes a 1920x1080 surface.
    wl_surface_set_buffer_scale(surface_, plan_.bufferScale);
  }
  if (viewport_ != nullptr) {
    // -1 unsets a destination that an earlier plan needed.
    wp_viewport_set_destination(viewport_, plan_.useViewport ? plan_.viewportWidth : -1,
                                plan_.useViewport ? plan_.viewportHeight : -1);
  }
  wl_surface_attach(surface_, nextPicture_->Buffer(), 0, 0);
  // The damage is the picture's exact size: some compositors overflow on
  // the customary "everything" of INT32_MAX and repaint nothing.
  const int width = nextPicture_->Width();
  const int height = nextPicture_->Height();
  if (wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(surface_, 0, 0, width, height);
  } else {
    wl_surface_damage(surface_, 0, 0, width, height);
  }
  wl_surface_commit(surface_);
  // Only now is the replaced picture freed, its successor already committed; nextPicture_ becomes
  // null, so a later configure commits without attaching again.
  shownPicture_ = std::move(nextPicture_);
}

void PatternWindow::OnSurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
  // Serials 7 and 9 arriving in one dispatch leave 9, and one acknowledgement.
  static_cast<PatternWindow*>(data)->unansweredConfigure_ = serial;
}

void PatternWindow::OnToplevelClose(void* data, xdg_toplevel*) {
  *static_cast<PatternWindow*>(data)->closed_ = true;
}

void PatternWindow::OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  PatternWindow* self = static_cast<PatternWindow*>(data);
  // A value of 180 is a scale of 1.5; a repeated value costs no drawing, since Refresh then finds
  // the plan unchanged.
  self->preferredScale120_ = static_cast<int>(scale);
  self->MarkStale();
}

}  // namespace wayland
