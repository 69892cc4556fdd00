// The keyboards and pointers read straight from the kernel's event devices
// (/dev/input/event*), each opened through the seat, for a system without
// udevd: a small initramfs, busybox's mdev. There is no seat to tell them
// apart by, so every one is taken.
#ifndef PELCOR_CONSOLE_EVDEV_INPUT_H
#define PELCOR_CONSOLE_EVDEV_INPUT_H

#include <map>
#include <memory>
#include <string>

#include "console/input_devices.h"

namespace console {

class Seat;

class EvdevInput : public InputDevices {
 public:
  // Every event device there is now. Null when no epoll set can be made.
  static std::unique_ptr<EvdevInput> OpenEveryDevice(Seat* seat);
  ~EvdevInput() override;
  EvdevInput(const EvdevInput&) = delete;
  EvdevInput& operator=(const EvdevInput&) = delete;

  int Fd() const override { return epoll_; }
  InputAction Read() override;
  void AddDevice(const std::string& path) override;
  void Suspend() override;
  void Resume() override;

 private:
  EvdevInput(Seat* seat, int epoll) : seat_(seat), epoll_(epoll) {}
  struct Device {
    int fd = -1;  // -1 while the seat is away
    int id = -1;  // the seat's
  };
  void Open(const std::string& path, Device* device);
  void Close(Device* device);

  Seat* seat_;
  int epoll_;
  KeyChords chords_;
  std::map<std::string, Device> devices_;  // by path
};

}  // namespace console

#endif
