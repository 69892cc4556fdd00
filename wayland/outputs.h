// The compositor's outputs as it describes them: each wl_output with its
// xdg-output, gathered until the compositor says the description is done.
#ifndef PELCOR_WAYLAND_OUTPUTS_H
#define PELCOR_WAYLAND_OUTPUTS_H

#include <wayland-client.h>

#include <cstdint>
#include <string>

#include "wayland/output_plan.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace wayland {

class Output;

// Told each time an output's description is complete, the first time and
// after every change.
class OutputWatcher {
 public:
  virtual void OutputDescribed(Output& output) = 0;

 protected:
  ~OutputWatcher() = default;
};

class Output {
 public:
  // Takes the bound wl_output; the xdg-output manager may be null.
  Output(std::uint32_t globalName, wl_output* output, zxdg_output_manager_v1* xdgOutputs,
         OutputWatcher* watcher);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::uint32_t GlobalName() const { return globalName_; }
  wl_output* Handle() const { return output_; }
  // As the compositor names it; a made-up name where it gives none.
  const std::string& Name() const { return name_; }
  const OutputReport& Report() const { return report_; }
  bool Described() const { return described_; }

 private:
  static const wl_output_listener kOutputListener;
  static const zxdg_output_v1_listener kXdgOutputListener;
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

  std::uint32_t globalName_;
  wl_output* output_;
  zxdg_output_v1* xdgOutput_ = nullptr;
  OutputWatcher* watcher_;
  std::string name_;
  OutputReport report_;
  bool described_ = false;
};

}  // namespace wayland

#endif
