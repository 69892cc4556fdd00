// The order in which windows waiting for a picture are drawn, one a pass:
// round from the window drawn last, so that none waits behind an output
// that keeps changing.
#include "wayland/draw_order.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace {

using wayland::DrawOrder;

TEST(WaylandDrawOrder, RoundFromTheWindowDrawnLast) {
  struct Case {
    const char* name;
    std::vector<bool> waiting;
    std::optional<std::size_t> drawnLast;
    std::vector<std::size_t> order;
  };
  const Case cases[] = {
      {"no window", {}, std::nullopt, {}},
      {"none waits", {false, false}, 1, {}},
      {"at the start: in the outputs' order", {true, true, true}, std::nullopt, {0, 1, 2}},
      {"the ones that wait, and only those", {true, false, true}, std::nullopt, {0, 2}},
      {"drawn again, it waits for the others", {true, true, true}, 0, {1, 2, 0}},
      {"after the last output, round to the first", {true, true, false}, 2, {0, 1}},
      {"the window drawn last alone waits", {false, true, false}, 1, {1}},
      {"one changed again while another waits", {true, false, true}, 2, {0, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawOrder(c.waiting, c.drawnLast), c.order) << c.name;
  }
}

}  // namespace
