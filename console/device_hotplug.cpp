/*
 * Turns udev monitor events into lists of devices that came or went. Open picks the event source
 * once, udevd's or the kernel's, and fromKernel_ keeps that choice, since it also decides whether
 * seats are checked and whether input devices are reported. The caller polls Fd and then calls
 * ReadChanges, which empties the queue into one DeviceChanges. NodeOnSeat answers the same seat
 * question for nodes already there at the start, which send no event.
 */
#include "console/device_hotplug.h"

#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "console/device_seat.h"

namespace console {

namespace {

// Whether `node` is `prefix` and a number.
bool IsNumbered(const char* node, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  if (node == nullptr || std::strncmp(node, prefix, length) != 0) return false;
  const char* number = node + length;
  // The bare prefix is no match: "/dev/fb0" passes, "/dev/fb" does not, nor does
  // "/dev/dri/card1-DP-1", which stops at the dash.
  if (*number == '\0') return false;
  for (; *number != '\0'; ++number) {
    if (*number < '0' || *number > '9') return false;
  }
  return true;
}

bool Is(const char* text, const char* wanted) {
  return text != nullptr && std::strcmp(text, wanted) == 0;
}

}  // namespace

bool IsCardNode(const char* node) {
  return IsNumbered(node, "/dev/dri/card");
}

bool IsFramebufferNode(const char* node) {
  return IsNumbered(node, "/dev/fb");
}

bool UdevDaemonRuns() {
  return access("/run/udev/control", F_OK) == 0;
}

bool NodeOnSeat(udev* udev, const std::string& node, const std::string& seat) {
  if (!UdevDaemonRuns()) return true;
  struct stat status = {};
  // A node that cannot be read counts as one without ID_SEAT, so it is on the seat only if that is
  // seat0.
  if (stat(node.c_str(), &status) != 0) return OnSeat(nullptr, seat);
  udev_device* device = udev_device_new_from_devnum(udev, 'c', status.st_rdev);
  // The property's text belongs to the device, so it is compared before the reference is dropped.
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
  // The filters go in before receiving starts, so that no event of another subsystem is queued.
  // Where one fails, the destructor drops the monitor.
  if (udev_monitor_filter_add_match_subsystem_devtype(hotplug->monitor_, "drm", nullptr) < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(hotplug->monitor_, "graphics", nullptr) < 0 ||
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
  // The monitor's socket does not block: a null device means nothing more is waiting.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* subsystem = udev_device_get_subsystem(device);
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    // The kernel's own events carry no seat: without udevd there is none
    // to tell.
    const bool ours = fromKernel_ || OnSeat(udev_device_get_property_value(device, "ID_SEAT"), seat_);
    if (Is(subsystem, "drm")) {
      const char* value = udev_device_get_property_value(device, "HOTPLUG");
      // One hotplug among the events is enough, and it counts whatever seat its card is on.
      changes.connectors = changes.connectors || Is(value, "1");
      if (IsCardNode(node)) {
        if (Is(action, "add") && ours) changes.cardsAdded.emplace_back(node);
        // A removal is passed on without asking the seat; the program ignores a path it does not
        // hold.
        if (Is(action, "remove")) changes.cardsRemoved.emplace_back(node);
      }
    } else if (Is(subsystem, "graphics") && IsFramebufferNode(node)) {
      if (Is(action, "add") && ours) changes.framebuffersAdded.emplace_back(node);
      if (Is(action, "remove")) changes.framebuffersRemoved.emplace_back(node);
    } else if (fromKernel_ && Is(action, "add") && node != nullptr &&
               std::strncmp(node, "/dev/input/event", 16) == 0) {
      changes.inputAdded.emplace_back(node);
    }
    udev_device_unref(device);
  }
  return changes;
}

}  // namespace console
