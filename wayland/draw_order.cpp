/*
 * Lists the waiting windows in circular order, beginning after the one drawn last.
 */
#include "wayland/draw_order.h"

namespace wayland {

std::vector<std::size_t> DrawOrder(const std::vector<bool>& waiting, std::optional<std::size_t> drawnLast) {
  const std::size_t count = waiting.size();
  const std::size_t first = drawnLast.has_value() ? *drawnLast + 1 : 0;
  std::vector<std::size_t> order;
  for (std::size_t step = 0; step < count; ++step) {
    // With three windows and 2 drawn last, first is 3 and wraps to 0.
    const std::size_t index = (first + step) % count;
    if (waiting[index]) order.push_back(index);
  }
  return order;
}

}  // namespace wayland
