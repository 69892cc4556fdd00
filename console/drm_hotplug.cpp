/*
 * Watches the drm subsystem alone and boils its queued events down to one yes or no. Open chooses
 * between udevd's events and the kernel's, and the caller polls Fd before it calls ReadChanges.
 */
#include "console/drm_hotplug.h"

#include <libudev.h>
#include <unistd.h>

#include <cstring>

namespace console {

std::unique_ptr<DrmHotplug> DrmHotplug::Open(udev* udev) {
  std::unique_ptr<DrmHotplug> hotplug(new DrmHotplug());
  // Without udevd its monitor would never hear a thing; the kernel's own
  // events say the same of a card.
  const bool udevdRuns = access("/run/udev/control", F_OK) == 0;
  hotplug->monitor_ = udev_monitor_new_from_netlink(udev, udevdRuns ? "udev" : "kernel");
  // Returning null here or below destroys the half-made object, whose destructor copes with a null
  // monitor.
  if (hotplug->monitor_ == nullptr) return nullptr;
  if (udev_monitor_filter_add_match_subsystem_devtype(hotplug->monitor_, "drm", nullptr) < 0 ||
      udev_monitor_enable_receiving(hotplug->monitor_) < 0) {
    return nullptr;
  }
  return hotplug;
}

DrmHotplug::~DrmHotplug() {
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
}

int DrmHotplug::Fd() const {
  return udev_monitor_get_fd(monitor_);
}

bool DrmHotplug::ReadChanges() {
  bool hotplug = false;
  // The loop goes on after the first hotplug, as an event left queued would wake the next poll
  // again.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* value = udev_device_get_property_value(device, "HOTPLUG");
    hotplug = hotplug || (value != nullptr && std::strcmp(value, "1") == 0);
    udev_device_unref(device);
  }
  return hotplug;
}

}  // namespace console
