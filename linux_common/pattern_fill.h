// A picture in memory of the program's own (a shared buffer, a card's dumb
// buffer) filled with the pattern, or black where it cannot be.
#ifndef PELCOR_LINUX_COMMON_PATTERN_FILL_H
#define PELCOR_LINUX_COMMON_PATTERN_FILL_H

#include "core/render_pattern.h"

namespace linux_common {

// Draws the pattern into the target. False when it cannot (no memory to
// draw it with, a layout the core cannot write): the picture, drawn in part
// or not at all, is then wiped, as zero is black in every layout the front
// ends fill, and the caller says so. `offScreen`, for memory that is slow
// to read (a card's scan-out memory behind a write-combining mapping): the
// pattern is drawn in ordinary memory first and copied into the target
// once, in order, so that the target is only ever written; that takes a
// second picture's memory while it lasts.
bool FillWithPattern(const pelcor::PatternTarget& target, bool offScreen = false);

}  // namespace linux_common

#endif
