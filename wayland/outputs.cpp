/*
 * Event handlers write what the compositor says into report_ piece by piece, and the events that
 * can close a description pass through Take. Once TakeDescriptionEvent finds the description
 * whole, Take copies report_ to described_, which Report hands out, and raises changed_ for
 * TakeChange to collect. The owner therefore asks TakeChange after dispatching events and reads
 * Report without meeting half a change. name_ stands outside this and changes at once.
 */
#include "wayland/outputs.h"

namespace wayland {

const wl_output_listener Output::kOutputListener = {OnGeometry, OnMode, OnDone,
                                                    OnScale,    OnName, OnDescription};
const zxdg_output_v1_listener Output::kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone,
                                                            OnXdgName, OnXdgDescription};
const wl_callback_listener Output::kSyncListener = {OnSynced};

Output::Output(std::uint32_t globalName, wl_output* output, zxdg_output_manager_v1* xdgOutputs,
               wl_display* display)
    : display_(display), output_(output), name_("output " + std::to_string(globalName)) {
  wl_output_add_listener(output_, &kOutputListener, this);
  if (xdgOutputs != nullptr) {
    xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, output_);
    zxdg_output_v1_add_listener(xdgOutput_, &kXdgOutputListener, this);
  }
}

Output::~Output() {
  // A sync still unanswered carries this object's address; destroying the callback keeps OnSynced
  // from running on an object that is gone.
  if (sync_ != nullptr) wl_callback_destroy(sync_);
  if (xdgOutput_ != nullptr) zxdg_output_v1_destroy(xdgOutput_);
  // Release tells the compositor too and exists from wl_output version 3; for an older one only
  // the client's side can be dropped.
  if (wl_output_get_version(output_) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output_);
  } else {
    wl_output_destroy(output_);
  }
}

// Two changes described between calls are reported once, and Report then gives the later.
bool Output::TakeChange() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

void Output::Take(DescriptionEvent event) {
  const int xdgVersion = xdgOutput_ != nullptr ? static_cast<int>(zxdg_output_v1_get_version(xdgOutput_)) : 0;
  switch (TakeDescriptionEvent(progress_, event, xdgVersion)) {
    case DescriptionStep::kWait:
      break;
    case DescriptionStep::kAskSync:
      sync_ = wl_display_sync(display_);
      wl_callback_add_listener(sync_, &kSyncListener, this);
      break;
    case DescriptionStep::kDescribed:
      // Copied, not moved: the compositor may send only what changed, so a later scale event alone
      // must find the old mode still in report_.
      described_ = report_;
      changed_ = true;
      break;
  }
}

void Output::OnGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                        const char*, int32_t transform) {
  static_cast<Output*>(data)->report_.transform = transform;
}

void Output::OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  TakeMode(static_cast<Output*>(data)->report_, flags, width, height);
}

void Output::OnScale(void* data, wl_output*, int32_t factor) {
  static_cast<Output*>(data)->report_.scale = factor;
}

void Output::OnName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name_ = name;
}

void Output::OnDone(void* data, wl_output*) {
  static_cast<Output*>(data)->Take(DescriptionEvent::kOutputDone);
}

void Output::OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  Output* self = static_cast<Output*>(data);
  self->report_.logicalWidth = width;
  self->report_.logicalHeight = height;
  self->Take(DescriptionEvent::kLogicalSize);
}

void Output::OnXdgName(void* data, zxdg_output_v1*, const char* name) {
  static_cast<Output*>(data)->name_ = name;
}

void Output::OnXdgDone(void* data, zxdg_output_v1*) {
  static_cast<Output*>(data)->Take(DescriptionEvent::kXdgDone);
}

void Output::OnSynced(void* data, wl_callback* callback, uint32_t) {
  Output* self = static_cast<Output*>(data);
  wl_callback_destroy(callback);
  // Cleared before Take, which may ask for another sync and keep it in sync_.
  self->sync_ = nullptr;
  self->Take(DescriptionEvent::kSynced);
}

}  // namespace wayland
