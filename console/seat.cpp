#include "console/seat.h"

// libseat's header declares its functions for C only.
extern "C" {
#include <libseat.h>
}
#include <unistd.h>

#include <utility>

namespace console {

std::unique_ptr<Seat> Seat::Open(Listener listener) {
  // The backends' own messages would say the same failure several times
  // over, one a backend tried; the program says it once, in its words.
  libseat_set_log_level(LIBSEAT_LOG_LEVEL_SILENT);
  std::unique_ptr<Seat> seat(new Seat(std::move(listener)));
  static const libseat_seat_listener kCallbacks = {OnEnable, OnDisable};
  seat->seat_ = libseat_open_seat(&kCallbacks, seat.get());
  if (seat->seat_ == nullptr) return nullptr;
  return seat;
}

Seat::~Seat() {
  if (seat_ != nullptr) libseat_close_seat(seat_);
}

int Seat::Fd() const {
  return libseat_get_fd(seat_);
}

const char* Seat::Name() const {
  return libseat_seat_name(seat_);
}

int Seat::OpenDevice(const char* path, int* id) {
  int fd = -1;
  *id = libseat_open_device(seat_, path, &fd);
  return *id < 0 ? -1 : fd;
}

void Seat::CloseDevice(int id, int fd) {
  libseat_close_device(seat_, id);
  close(fd);
}

bool Seat::Dispatch(int timeoutMs) {
  return libseat_dispatch(seat_, timeoutMs) >= 0;
}

void Seat::OnEnable(libseat* /*seat*/, void* self) {
  Seat* me = static_cast<Seat*>(self);
  me->active_ = true;
  if (me->listener_.given) me->listener_.given();
}

void Seat::OnDisable(libseat* seat, void* self) {
  Seat* me = static_cast<Seat*>(self);
  me->active_ = false;
  if (me->listener_.taken) me->listener_.taken();
  libseat_disable_seat(seat);
}

}  // namespace console
