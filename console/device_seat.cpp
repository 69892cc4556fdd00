/*
 * An unset and an empty seat name both mean seat0, for program and device alike: OnSeat("",
 * "seat0") is true, OnSeat(nullptr, "seat1") false.
 */
#include "console/device_seat.h"

#include <cstdlib>

namespace console {

namespace {

const char kFirstSeat[] = "seat0";

}  // namespace

std::string ProgramSeat() {
  const char* seat = std::getenv("XDG_SEAT");
  return seat != nullptr && *seat != '\0' ? seat : kFirstSeat;
}

bool OnSeat(const char* idSeat, const std::string& seat) {
  return seat == (idSeat != nullptr && *idSeat != '\0' ? idSeat : kFirstSeat);
}

bool HasTerminals(const std::string& seat) {
  return seat == kFirstSeat;
}

}  // namespace console
