// The kernel's word that devices changed: a card's connectors (the drm
// subsystem's hotplugs), cards that come and go (a driver loaded late, a
// second GPU, a USB display), framebuffers that come and go (the graphics
// subsystem's) and, where no udevd runs, keyboards and pointers
// plugged in (the input subsystem's event devices), which libinput's udev
// backend would otherwise follow itself. A udev monitor, through udevd
// where it runs and straight from the kernel's uevents otherwise.
#ifndef PELCOR_CONSOLE_DEVICE_HOTPLUG_H
#define PELCOR_CONSOLE_DEVICE_HOTPLUG_H

#include <memory>
#include <string>
#include <vector>

struct udev;
struct udev_monitor;

namespace console {

// Whether udevd runs: without it the udev database, and with it libinput's
// udev backend, know of no device, and only the kernel's uevents come.
bool UdevDaemonRuns();

struct DeviceChanges {
  bool connectors = false;              // a card told of a hotplug
  std::vector<std::string> cardsAdded;  // such as /dev/dri/card1
  std::vector<std::string> cardsRemoved;
  // Framebuffer devices, such as /dev/fb0: the firmware's goes as a DRM
  // driver takes its hardware over, and the driver's own comes.
  std::vector<std::string> framebuffersAdded;
  std::vector<std::string> framebuffersRemoved;
  std::vector<std::string> inputAdded;  // event devices added, such as /dev/input/event4
};

// Whether a device node is a card's primary node (/dev/dri/card1), not a
// render node or a connector. Pure.
bool IsCardNode(const char* node);
// Whether a device node is a framebuffer's (/dev/fb0). Pure.
bool IsFramebufferNode(const char* node);

// Whether the device node is `seat`'s, as udev's database says; every node
// is where udevd keeps none.
bool NodeOnSeat(udev* udev, const std::string& node, const std::string& seat);

class DeviceHotplug {
 public:
  // Null when no monitor can be made; the program then shows the monitors
  // it found at its start. Cards of seats other than `seat` are not told
  // of.
  static std::unique_ptr<DeviceHotplug> Open(udev* udev, std::string seat);
  ~DeviceHotplug();
  DeviceHotplug(const DeviceHotplug&) = delete;
  DeviceHotplug& operator=(const DeviceHotplug&) = delete;

  int Fd() const;
  // Reads every event there is.
  DeviceChanges ReadChanges();

 private:
  DeviceHotplug() = default;
  udev_monitor* monitor_ = nullptr;
  bool fromKernel_ = false;
  std::string seat_;
};

}  // namespace console

#endif
