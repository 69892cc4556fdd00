// Pictures drawn side by side: where a program has several monitors to
// draw and more than one CPU to draw them on, each is drawn on a thread of
// its own (the drawing core allows one call a thread), at most one thread a
// CPU, and each is shown as soon as it is drawn, on the caller's thread,
// which alone speaks to the display. A small monitor may so light before a
// large one listed before it.
#ifndef PELCOR_LINUX_COMMON_SIDE_BY_SIDE_H
#define PELCOR_LINUX_COMMON_SIDE_BY_SIDE_H

#include <cstddef>
#include <functional>

namespace linux_common {

// How many CPUs the process may run on (its affinity, which a container or
// `taskset` narrows, not the machine's count); at least 1.
int UsableCpus();

// What the calling thread watches while it waits for the pictures still
// being drawn: `ready()` is called there whenever `fd` is readable (the
// display's connection, say, so that what is shown already is painted when
// the display asks). `ready` must read what makes `fd` readable. No fd: -1.
struct WhileWaiting {
  int fd = -1;
  std::function<void()> ready;
};

// Draws pictures 0 to count - 1, `draw(i)` each, at most `threads` at once,
// and calls `show(i, drawn)` on the calling thread for each as soon as its
// drawing is done, in the order they finish; it returns once every picture
// is shown. `draw` must not touch the display, and throws nothing. With one
// thread, one picture, or no thread to be had, each is drawn and shown in
// turn on the calling thread, first to last, and nothing is watched.
void DrawSideBySide(std::size_t count, int threads, const std::function<bool(std::size_t)>& draw,
                    const std::function<void(std::size_t, bool)>& show, const WhileWaiting& waiting = {});

}  // namespace linux_common

#endif
