// The grid that every element of the pattern is placed on, fitted to a
// canvas of a given pixel size. Pure arithmetic, so it can be checked alone.
#ifndef PELCOR_LAYOUT_H
#define PELCOR_LAYOUT_H

struct GridLayout {
  int columns;
  int rows;
  int cellWidth;
  int cellHeight;
  int marginLeft;
  int marginRight;
  int marginTop;
  int marginBottom;
};

// Panels whose aspect ratio gives an awkward grid get a fixed one. Sizes are
// stored as landscape sizes; a portrait panel matches its row turned.
struct ResolutionOverride {
  int width;
  int height;
  int columns;
  int rows;
};

// The smallest canvas side the grid is defined for; smaller canvases get an
// all-zero layout and no grid.
const int kMinimumGridSide = 10;

GridLayout LayoutForCanvas(int width, int height, bool landscape);

// The grid line at which the line field begins: 0.6 of the cell count
// across it, rounded half up. The step wedges sit against it too.
int LineFieldIndex(int cells);

#endif
