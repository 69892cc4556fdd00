#include "core/pattern_layout.h"

#include "pattern/canvas.h"

namespace pelcor {

PatternLayout LayoutOfPattern(int width, int height) {
  // The canvas the pattern would be drawn for; its depth and resources
  // play no part in the grid.
  const Canvas canvas = DescribeCanvas(width, height, 32, nullptr);
  const GridLayout& grid = canvas.grid;
  PatternLayout layout;
  layout.columns = grid.columns;
  layout.rows = grid.rows;
  layout.cellWidth = grid.cellWidth;
  layout.cellHeight = grid.cellHeight;
  layout.marginLeft = grid.marginLeft;
  layout.marginRight = grid.marginRight;
  layout.marginTop = grid.marginTop;
  layout.marginBottom = grid.marginBottom;
  layout.landscape = canvas.landscape;
  return layout;
}

}  // namespace pelcor
