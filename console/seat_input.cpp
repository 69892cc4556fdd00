/*
 * Feeds libinput's key and button events to the chord and button rules and returns one InputAction
 * a read. libinput opens and closes its devices through the two static callbacks, which pass them
 * on to the seat, so the seat must outlive this object. Devices are let go with Suspend and opened
 * anew with Resume.
 */
#include "console/seat_input.h"

#include <fcntl.h>
#include <libinput.h>

#include <cerrno>

#include "console/seat.h"

namespace console {

const libinput_interface SeatInput::kInterface = {OpenRestricted, CloseRestricted};

std::unique_ptr<SeatInput> SeatInput::Open(udev* udev, Seat* seat) {
  // Made before the context, which keeps its address for the callbacks; on either failure below,
  // the destructor releases what was made.
  std::unique_ptr<SeatInput> input(new SeatInput(seat));
  input->input_ = libinput_udev_create_context(&kInterface, input.get(), udev);
  if (input->input_ == nullptr) return nullptr;
  if (libinput_udev_assign_seat(input->input_, seat->Name()) != 0) return nullptr;
  return input;
}

SeatInput::~SeatInput() {
  // Dropping the last reference closes the devices still open through CloseRestricted, which needs
  // deviceIds_ and the seat alive.
  if (input_ != nullptr) libinput_unref(input_);
}

int SeatInput::Fd() const {
  return libinput_get_fd(input_);
}

InputAction SeatInput::Read() {
  libinput_dispatch(input_);
  InputAction action;
  while (libinput_event* event = libinput_get_event(input_)) {
    InputAction now;
    if (libinput_event_get_type(event) == LIBINPUT_EVENT_KEYBOARD_KEY) {
      libinput_event_keyboard* key = libinput_event_get_keyboard_event(event);
      now = chords_.Key(libinput_event_keyboard_get_key(key),
                        libinput_event_keyboard_get_key_state(key) == LIBINPUT_KEY_STATE_PRESSED ? 1 : 0);
    } else if (libinput_event_get_type(event) == LIBINPUT_EVENT_POINTER_BUTTON) {
      libinput_event_pointer* pointer = libinput_event_get_pointer_event(event);
      now.ends =
          EndsProgram(libinput_event_pointer_get_button(pointer),
                      libinput_event_pointer_get_button_state(pointer) == LIBINPUT_BUTTON_STATE_PRESSED);
    }
    // One read may drain several events: an end once asked for stays, while of two terminals asked
    // for, say 2 then 3, the later is returned.
    action.ends = action.ends || now.ends;
    if (now.terminal != 0) action.terminal = now.terminal;
    libinput_event_destroy(event);
  }
  return action;
}

void SeatInput::Suspend() {
  libinput_suspend(input_);
}

void SeatInput::Resume() {
  // A key let go during the suspension is not seen here, and would otherwise still count as held
  // in the next chord.
  chords_.Forget();
  libinput_resume(input_);
}

int SeatInput::OpenRestricted(const char* path, int flags, void* self) {
  SeatInput* me = static_cast<SeatInput*>(self);
  int id = -1;
  const int fd = me->seat_->OpenDevice(path, &id);
  // libinput expects a negative errno, so nothing may come between the failed open and this line
  // that could change it.
  if (fd < 0) return -errno;
  // libinput reads each device until it would block: a backend that opens
  // it blocking (noop) would stop the program at the first read.
  if ((flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // libinput hands back only the descriptor at closing, while the seat wants the id too.
  me->deviceIds_[fd] = id;
  return fd;
}

void SeatInput::CloseRestricted(int fd, void* self) {
  SeatInput* me = static_cast<SeatInput*>(self);
  const auto device = me->deviceIds_.find(fd);
  if (device == me->deviceIds_.end()) return;
  me->seat_->CloseDevice(device->second, fd);
  me->deviceIds_.erase(device);
}

}  // namespace console
