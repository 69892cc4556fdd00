#include "console/device_hotplug.h"

#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "console/device_seat.h"

namespace console {

bool IsCardNode(const char* node) {
  static const char kPrefix[] = "/dev/dri/card";
  if (node == nullptr || std::strncmp(node, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* number = node + sizeof kPrefix - 1;
  if (*number == '\0') return false;
  for (; *number != '\0'; ++number) {
    if (*number < '0' || *number > '9') return false;
  }
  return true;
}

bool UdevDaemonRuns() {
  return access("/run/udev/control", F_OK) == 0;
}

bool NodeOnSeat(udev* udev, const std::string& node, const std::string& seat) {
  if (!UdevDaemonRuns()) return true;
  struct stat status = {};
  if (stat(node.c_str(), &status) != 0) return OnSeat(nullptr, seat);
  udev_device* device = udev_device_new_from_devnum(udev, 'c', status.st_rdev);
  const bool on =
      OnSeat(device != nullptr ? udev_device_get_property_value(device, "ID_SEAT") : nullptr, seat);
  if (device != nullptr) udev_device_unref(device);
  return on;
}

std::unique_ptr<DeviceHotplug> DeviceHotplug::Open(udev* udev, std::string seat) {
  std::unique_ptr<DeviceHotplug> hotplug(new DeviceHotplug());
  hotplug->seat_ = std::move(seat);
  // Without udevd its monitor would never hear a thing; the kernel's own
  // events say the same of a card, and of an event device, whose node
  // devtmpfs has made before the event comes.
  hotplug->fromKernel_ = !UdevDaemonRuns();
  hotplug->monitor_ = udev_monitor_new_from_netlink(udev, hotplug->fromKernel_ ? "kernel" : "udev");
  if (hotplug->monitor_ == nullptr) return nullptr;
  if (udev_monitor_filter_add_match_subsystem_devtype(hotplug->monitor_, "drm", nullptr) < 0 ||
      (hotplug->fromKernel_ &&
       udev_monitor_filter_add_match_subsystem_devtype(hotplug->monitor_, "input", nullptr) < 0) ||
      udev_monitor_enable_receiving(hotplug->monitor_) < 0) {
    return nullptr;
  }
  return hotplug;
}

DeviceHotplug::~DeviceHotplug() {
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
}

int DeviceHotplug::Fd() const {
  return udev_monitor_get_fd(monitor_);
}

DeviceChanges DeviceHotplug::ReadChanges() {
  DeviceChanges changes;
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* subsystem = udev_device_get_subsystem(device);
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    if (subsystem != nullptr && std::strcmp(subsystem, "drm") == 0) {
      const char* value = udev_device_get_property_value(device, "HOTPLUG");
      changes.connectors = changes.connectors || (value != nullptr && std::strcmp(value, "1") == 0);
      if (action != nullptr && IsCardNode(node)) {
        // The kernel's own events carry no seat: without udevd there is
        // none to tell.
        const bool ours = fromKernel_ || OnSeat(udev_device_get_property_value(device, "ID_SEAT"), seat_);
        if (std::strcmp(action, "add") == 0 && ours) changes.cardsAdded.emplace_back(node);
        if (std::strcmp(action, "remove") == 0) changes.cardsRemoved.emplace_back(node);
      }
    } else if (fromKernel_ && action != nullptr && std::strcmp(action, "add") == 0 && node != nullptr &&
               std::strncmp(node, "/dev/input/event", 16) == 0) {
      changes.inputAdded.emplace_back(node);
    }
    udev_device_unref(device);
  }
  return changes;
}

}  // namespace console
