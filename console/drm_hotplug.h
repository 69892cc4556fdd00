// The kernel's word that a card's connectors changed: a udev monitor on the
// drm subsystem, through udevd where it runs and straight from the
// kernel's uevents otherwise.
#ifndef PELCOR_CONSOLE_DRM_HOTPLUG_H
#define PELCOR_CONSOLE_DRM_HOTPLUG_H

#include <memory>

struct udev;
struct udev_monitor;

namespace console {

class DrmHotplug {
 public:
  // Null when no monitor can be made; the program then shows the monitors
  // it found at its start.
  static std::unique_ptr<DrmHotplug> Open(udev* udev);
  ~DrmHotplug();
  DrmHotplug(const DrmHotplug&) = delete;
  DrmHotplug& operator=(const DrmHotplug&) = delete;

  int Fd() const;
  // Reads every event there is; true when one of them tells of a hotplug.
  bool ReadChanges();

 private:
  DrmHotplug() = default;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace console

#endif
