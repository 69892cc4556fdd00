/*
 * Checks that LayoutForCanvas gives a 1024 by 768 canvas 16 columns.
 */
#include "pattern/layout.h"

#include <gtest/gtest.h>

TEST(Layout, Smoke) {
  const GridLayout grid = LayoutForCanvas(1024, 768, 1);
  EXPECT_EQ(grid.columns, 16);
}
