// When the program follows a burst of the server's change events. Pure, so
// that the rule is tested without a display.
//
// A burst is followed once the server has been quiet for kQuietMs. On Xvfb
// the events of one xrandr request come within a millisecond of each other
// (four to six of them), far inside that. A mode change that shrinks the
// screen comes as two such bursts some 50 ms apart, while xrandr works
// between its requests: those are followed as two changes, each bringing
// the windows in line with what the server lists at that moment, and a
// record whose monitor did not change in between is left untouched by the
// second. Waiting out that gap would make every follow-up slower than a
// start-up of the program (some 65 ms on this layout). A stream of changes
// that never goes quiet is followed every kLongestWaitMs all the same.
#ifndef PELCOR_X11_QUIET_TIME_H
#define PELCOR_X11_QUIET_TIME_H

namespace x11 {

constexpr long kQuietMs = 20;
constexpr long kLongestWaitMs = 250;

// How many milliseconds to wait before following the changes, given how
// long ago the first and the last of them came; 0: follow them now.
long MillisecondsBeforeFollowing(long sinceFirstChangeMs, long sinceLastChangeMs);

}  // namespace x11

#endif
