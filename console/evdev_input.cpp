/*
 * Reads key and button events from the kernel's event nodes through one epoll set, whose
 * descriptor is the one callers poll. A map by path keeps an entry for each node ever added, and
 * its descriptor, borrowed from the seat, is -1 while the node is closed. An entry outlives its
 * device, so Resume, or AddDevice with the same path, can open it again. Read drains the ready
 * descriptors into the chord tracker and merges what it answers into one action.
 */
#include "console/evdev_input.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

#include "console/device_nodes.h"
#include "console/seat.h"

namespace console {

std::unique_ptr<EvdevInput> EvdevInput::OpenEveryDevice(Seat* seat) {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return nullptr;
  std::unique_ptr<EvdevInput> input(new EvdevInput(seat, epoll));
  for (const std::string& path : DeviceNodes("/dev/input/event[0-9]*")) input->AddDevice(path);
  return input;
}

EvdevInput::~EvdevInput() {
  for (auto& [path, device] : devices_) Close(&device);
  close(epoll_);
}

void EvdevInput::AddDevice(const std::string& path) {
  // A new path gets a closed entry here; one already open is left alone, so a node announced twice
  // is opened once.
  Device& device = devices_[path];
  if (device.fd < 0) Open(path, &device);
}

void EvdevInput::Open(const std::string& path, Device* device) {
  const int fd = seat_->OpenDevice(path.c_str(), &device->id);
  // A device that cannot be opened (gone again, refused) is left out.
  if (fd < 0) return;
  // The seat may hand a blocking descriptor over; every read here is of
  // what is there.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  epoll_event watched = {};
  watched.events = EPOLLIN;
  watched.data.fd = fd;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &watched) != 0) {
    seat_->CloseDevice(device->id, fd);
    return;
  }
  device->fd = fd;
}

void EvdevInput::Close(Device* device) {
  if (device->fd < 0) return;
  // Removed from the set while the descriptor number is still valid, before the seat takes it
  // back.
  epoll_ctl(epoll_, EPOLL_CTL_DEL, device->fd, nullptr);
  seat_->CloseDevice(device->id, device->fd);
  device->fd = -1;
}

InputAction EvdevInput::Read() {
  InputAction action;
  epoll_event ready[16];
  // The zero timeout makes this return at once. On failure the count is -1, the loop is skipped
  // and the action stays empty.
  const int count = epoll_wait(epoll_, ready, 16, 0);
  for (int i = 0; i < count; ++i) {
    input_event events[64];
    ssize_t got = 0;
    while ((got = read(ready[i].data.fd, events, sizeof events)) > 0) {
      for (std::size_t e = 0; e < static_cast<std::size_t>(got) / sizeof events[0]; ++e) {
        if (events[e].type != EV_KEY) continue;
        const InputAction now = chords_.Key(events[e].code, events[e].value);
        action.ends = action.ends || now.ends;
        if (now.terminal != 0) action.terminal = now.terminal;
      }
    }
    if (got < 0 && errno == ENODEV) {
      // The device went: it is closed; the kernel's uevent of a new one
      // brings it back.
      for (auto& [path, device] : devices_) {
        if (device.fd == ready[i].data.fd) Close(&device);
      }
    }
  }
  return action;
}

void EvdevInput::Suspend() {
  for (auto& [path, device] : devices_) Close(&device);
}

void EvdevInput::Resume() {
  // After Ctrl+Alt+F2 the releases may go unseen; without this, a lone F3 on return would ask for
  // terminal 3.
  chords_.Forget();
  for (auto& [path, device] : devices_) Open(path, &device);
}

}  // namespace console
