#include "wayland/outputs.h"

namespace wayland {

const wl_output_listener Output::kOutputListener = {OnGeometry, OnMode, OnDone,
                                                    OnScale,    OnName, OnDescription};
const zxdg_output_v1_listener Output::kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone,
                                                            OnXdgName, OnXdgDescription};

Output::Output(std::uint32_t globalName, wl_output* output, zxdg_output_manager_v1* xdgOutputs,
               OutputWatcher* watcher)
    : globalName_(globalName),
      output_(output),
      watcher_(watcher),
      name_("output " + std::to_string(globalName)) {
  wl_output_add_listener(output_, &kOutputListener, this);
  if (xdgOutputs != nullptr) {
    xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, output_);
    zxdg_output_v1_add_listener(xdgOutput_, &kXdgOutputListener, this);
  }
}

Output::~Output() {
  if (xdgOutput_ != nullptr) zxdg_output_v1_destroy(xdgOutput_);
  if (wl_output_get_version(output_) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output_);
  } else {
    wl_output_destroy(output_);
  }
}

void Output::OnGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                        const char*, int32_t transform) {
  static_cast<Output*>(data)->report_.transform = transform;
}

void Output::OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  // Only the mode in use is the output's size; others are merely offered.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  Output* self = static_cast<Output*>(data);
  self->report_.modeWidth = width;
  self->report_.modeHeight = height;
}

void Output::OnScale(void* data, wl_output*, int32_t factor) {
  static_cast<Output*>(data)->report_.scale = factor;
}

void Output::OnName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name_ = name;
}

void Output::OnDone(void* data, wl_output*) {
  Output* self = static_cast<Output*>(data);
  self->described_ = true;
  self->watcher_->OutputDescribed(*self);
}

void Output::OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  Output* self = static_cast<Output*>(data);
  self->report_.logicalWidth = width;
  self->report_.logicalHeight = height;
}

void Output::OnXdgName(void* data, zxdg_output_v1*, const char* name) {
  static_cast<Output*>(data)->name_ = name;
}

void Output::OnXdgDone(void* data, zxdg_output_v1* xdgOutput) {
  // From version 3 on, wl_output.done closes xdg-output's changes too.
  if (zxdg_output_v1_get_version(xdgOutput) >= 3) return;
  OnDone(data, nullptr);
}

}  // namespace wayland
