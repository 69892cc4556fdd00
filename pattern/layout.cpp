#include "pattern/layout.h"

namespace {

const ResolutionOverride kResolutionOverrides[] = {
    {1360, 768, 28, 16},
    {1366, 768, 28, 16},
    {848, 480, 21, 12},
};

int GreatestCommonDivisor(int a, int b) {
  while (b != 0) {
    const int remainder = a % b;
    a = b;
    b = remainder;
  }
  return a;
}

// Square cells straight from the aspect ratio in lowest terms, as fine as
// needed to give the short side at least `minimum` cells.
void SearchSquareGrid(int width, int height, bool landscape, int minimum, GridLayout& grid) {
  const int g = landscape ? GreatestCommonDivisor(width, height) : GreatestCommonDivisor(height, width);
  const int d = width / g;
  const int f = height / g;
  for (int i = 1; i <= minimum; ++i) {
    grid.columns = i * d;
    grid.rows = i * f;
    const int shortSide = landscape ? grid.rows : grid.columns;
    if (g % i == 0 && shortSide >= minimum) {
      break;
    }
  }
}

// A ratio with large terms gives a needlessly fine grid; fall back to 18
// cells on the short side.
void ApplyEighteenCellRule(int width, int height, bool landscape, int minimum, GridLayout& grid) {
  if (landscape) {
    if (grid.rows >= 2 * minimum) {
      grid.rows = 18;
      grid.columns = width / (height / 18);
    }
  } else if (grid.columns >= 2 * minimum) {
    grid.columns = 18;
    grid.rows = height / (width / 18);
  }
}

void ApplyResolutionOverride(int width, int height, bool landscape, GridLayout& grid) {
  for (const ResolutionOverride& row : kResolutionOverrides) {
    if (landscape && width == row.width && height == row.height) {
      grid.columns = row.columns;
      grid.rows = row.rows;
      return;
    }
    if (!landscape && width == row.height && height == row.width) {
      grid.columns = row.rows;
      grid.rows = row.columns;
      return;
    }
  }
}

}  // namespace

GridLayout LayoutForCanvas(int width, int height, bool landscape) {
  GridLayout grid = {};
  if (width < kMinimumGridSide || height < kMinimumGridSide) {
    return grid;
  }
  const int minimum = (width <= 480 || height <= 480) ? 10 : 12;
  SearchSquareGrid(width, height, landscape, minimum, grid);
  ApplyEighteenCellRule(width, height, landscape, minimum, grid);
  ApplyResolutionOverride(width, height, landscape, grid);

  grid.cellWidth = width / grid.columns;
  grid.cellHeight = height / grid.rows;
  const int spareX = width - grid.cellWidth * grid.columns;
  grid.marginLeft = spareX / 2;
  grid.marginRight = spareX - grid.marginLeft;
  const int spareY = height - grid.cellHeight * grid.rows;
  grid.marginTop = spareY / 2;
  grid.marginBottom = spareY - grid.marginTop;
  return grid;
}

int LineFieldIndex(int cells) {
  // 0.6 x cells rounded half up. Tenths of a whole count are exact in
  // integers, which spares the floating-point rounding questions.
  return (6 * cells + 5) / 10;
}
