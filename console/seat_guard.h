// One copy a seat: a socket bound (never listening) to a name in the
// abstract namespace after the seat. Binding is atomic, so of two copies
// started together one gets it, and the kernel drops it with the process
// however that ends, leaving no file behind.
#ifndef PELCOR_CONSOLE_SEAT_GUARD_H
#define PELCOR_CONSOLE_SEAT_GUARD_H

#include <string>

namespace console {

class SeatGuard {
 public:
  enum class Result { kTaken, kHeldByAnother, kFailed };
  SeatGuard() = default;
  ~SeatGuard();
  SeatGuard(const SeatGuard&) = delete;
  SeatGuard& operator=(const SeatGuard&) = delete;

  Result Take(const std::string& seatName);

 private:
  int socket_ = -1;
};

}  // namespace console

#endif
