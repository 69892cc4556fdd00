/*
 * Checks which seat a device belongs to, which seat has terminals and which seat the program runs
 * on, with seat0 standing in wherever a name is null, empty or unset.
 */
#include "console/device_seat.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(DeviceSeat, ADeviceIsTheSeatItsIdSeatNamesAndSeatZerosWhereItNamesNone) {
  struct Case {
    const char* idSeat;
    const char* seat;
    bool on;
  };
  // seat1 and seat10 are tried both ways round, so a comparison by prefix would fail.
  const Case cases[] = {
      {nullptr, "seat0", true},  {"", "seat0", true},        {"seat0", "seat0", true},
      {"seat1", "seat0", false}, {"seat1", "seat1", true},   {nullptr, "seat1", false},
      {"", "seat1", false},      {"seat10", "seat1", false}, {"seat1", "seat10", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnSeat(c.idSeat, c.seat), c.on) << (c.idSeat ? c.idSeat : "(none)") << " on " << c.seat;
  }
}

TEST(DeviceSeat, OnlySeatZeroHasTerminals) {
  EXPECT_TRUE(HasTerminals("seat0"));
  EXPECT_FALSE(HasTerminals("seat1"));
  EXPECT_FALSE(HasTerminals("seat01"));
}

TEST(DeviceSeat, TheProgramsSeatIsXdgSeatOrSeatZero) {
  const char* const kept = std::getenv("XDG_SEAT");
  // Copied because the setenv calls below may invalidate the pointer from getenv. Afterwards kept
  // serves just to tell a variable that was set from one that was not.
  const std::string before = kept != nullptr ? kept : "";
  setenv("XDG_SEAT", "seat1", 1);
  EXPECT_EQ(ProgramSeat(), "seat1");
  setenv("XDG_SEAT", "", 1);
  EXPECT_EQ(ProgramSeat(), "seat0");
  unsetenv("XDG_SEAT");
  EXPECT_EQ(ProgramSeat(), "seat0");
  if (kept != nullptr) setenv("XDG_SEAT", before.c_str(), 1);
}

}  // namespace
}  // namespace console
