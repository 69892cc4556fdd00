// One of the compositor's outputs as it describes it: the wl_output with
// its xdg-output, gathered until the description of a change is whole.
#ifndef PELCOR_WAYLAND_OUTPUTS_H
#define PELCOR_WAYLAND_OUTPUTS_H

#include <wayland-client.h>

#include <cstdint>
#include <string>

#include "wayland/output_description.h"
#include "wayland/output_plan.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace wayland {

class Output {
 public:
  // Takes the bound wl_output, the registry's `globalName` for it; the
  // xdg-output manager may be null. The display is for the syncs that
  // close an older xdg-output's changes.
  Output(std::uint32_t globalName, wl_output* output, zxdg_output_manager_v1* xdgOutputs,
         wl_display* display);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  wl_output* Handle() const { return output_; }
  // As the compositor names it; a made-up name where it gives none.
  const std::string& Name() const { return name_; }
  // As last described whole: a picture is never drawn for a change the
  // compositor is still describing.
  const OutputReport& Report() const { return described_; }
  // Whether the compositor has described the output whole, the first time
  // or after a change, since this was last asked.
  bool TakeChange();

 private:
  static const wl_output_listener kOutputListener;
  static const zxdg_output_v1_listener kXdgOutputListener;
  static const wl_callback_listener kSyncListener;
  static void OnGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                         const char*, int32_t transform);
  static void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t);
  static void OnDone(void* data, wl_output*);
  static void OnScale(void* data, wl_output*, int32_t factor);
  static void OnName(void* data, wl_output*, const char* name);
  static void OnDescription(void*, wl_output*, const char*) {}
  static void OnLogicalPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
  static void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height);
  static void OnXdgDone(void* data, zxdg_output_v1*);
  static void OnXdgName(void* data, zxdg_output_v1*, const char* name);
  static void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}
  static void OnSynced(void* data, wl_callback*, uint32_t);

  void Take(DescriptionEvent event);

  wl_display* display_;
  wl_output* output_;
  zxdg_output_v1* xdgOutput_ = nullptr;
  wl_callback* sync_ = nullptr;
  std::string name_;
  // What has been heard so far, and the last whole description of it.
  OutputReport report_;
  OutputReport described_;
  DescriptionState progress_;
  bool changed_ = false;
};

}  // namespace wayland

#endif
