// Which seat a device is for. udev's database names it (ID_SEAT, set by the
// rules that split one machine into several seats); a device it names none
// for is seat0's, and so is everything where no udevd keeps a database,
// as there is then no seat to tell. Pure.
#ifndef PELCOR_CONSOLE_DEVICE_SEAT_H
#define PELCOR_CONSOLE_DEVICE_SEAT_H

#include <string>

namespace console {

// The seat the program was started for: XDG_SEAT, or seat0.
std::string ProgramSeat();

// Whether a device whose ID_SEAT is `idSeat` (null or empty where udev
// names none) is `seat`'s.
bool OnSeat(const char* idSeat, const std::string& seat);

// Only seat0 has the virtual terminals.
bool HasTerminals(const std::string& seat);

}  // namespace console

#endif
