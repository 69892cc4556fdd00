// A picture in memory of the program's own (a shared buffer, a card's dumb
// buffer) filled with the pattern, or black where it cannot be.
#ifndef PELCOR_LINUX_COMMON_PATTERN_FILL_H
#define PELCOR_LINUX_COMMON_PATTERN_FILL_H

#include "core/render_pattern.h"

namespace linux_common {

// Draws the pattern into the target. False when it cannot (no memory to
// draw it with, a layout the core cannot write): the picture, drawn in part
// or not at all, is then wiped, as zero is black in every layout the front
// ends fill, and the caller says so.
bool FillWithPattern(const pelcor::PatternTarget& target);

}  // namespace linux_common

#endif
