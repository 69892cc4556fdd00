// Which windows' pictures the loop draws, and in what order: one picture
// a pass, so that the compositor shows each while the next is drawn.
#ifndef PELCOR_WAYLAND_DRAW_ORDER_H
#define PELCOR_WAYLAND_DRAW_ORDER_H

#include <cstddef>
#include <optional>
#include <vector>

namespace wayland {

// The windows that wait for a picture (`waiting`, in the program's order
// of outputs), in the order to try them: from the one after the window
// drawn last, round to the start. An output changed again and again thus
// cannot keep the others' pictures waiting. Without a window drawn last
// (none yet, or it has gone) the order starts at the first.
std::vector<std::size_t> DrawOrder(const std::vector<bool>& waiting, std::optional<std::size_t> drawnLast);

}  // namespace wayland

#endif
