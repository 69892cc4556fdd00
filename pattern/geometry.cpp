#include "pattern/geometry.h"

#include "pattern/layout.h"

AlongAxis Along(const Canvas& canvas) {
  AlongAxis axis;
  axis.cells = canvas.landscape ? canvas.grid.columns : canvas.grid.rows;
  axis.cell = canvas.landscape ? canvas.grid.cellWidth : canvas.grid.cellHeight;
  axis.origin = canvas.landscape ? canvas.grid.marginLeft : canvas.grid.marginTop;
  return axis;
}

EightSteps CentredEightSteps(const Canvas& canvas) {
  const AlongAxis axis = Along(canvas);
  const int coveredCells = axis.cells % 2 != 0 ? 7 : 6;
  const int firstLine = axis.cells / 2 - 3;
  EightSteps steps;
  // Each step is coveredCells / 8 of a cell long; eighths keep it exact.
  for (int j = 0; j <= 8; ++j) {
    steps.edges[j] = axis.origin + (axis.cell * (8 * firstLine + j * coveredCells)) / 8;
  }
  return steps;
}

RECT AlongAcross(const Canvas& canvas, int alongFrom, int alongTo, int acrossFrom, int acrossTo) {
  if (canvas.landscape) {
    const RECT rect = {alongFrom, acrossFrom, alongTo, acrossTo};
    return rect;
  }
  const RECT rect = {acrossFrom, alongFrom, acrossTo, alongTo};
  return rect;
}

RECT GreyStepBox(const Canvas& c, bool rising, int step) {
  int acrossFrom = 0;
  int acrossTo = 0;
  if (c.landscape) {
    const int row = rising ? c.grid.rows - 2 : (c.grid.rows >= 14 ? 2 : 1);
    acrossFrom = c.grid.marginTop + row * c.grid.cellHeight + 1;
    acrossTo = c.grid.marginTop + (row + 1) * c.grid.cellHeight;
  } else {
    const int column = rising ? 1 : (c.grid.columns >= 14 ? c.grid.columns - 3 : c.grid.columns - 2);
    acrossFrom = c.grid.marginLeft + column * c.grid.cellWidth + 1;
    acrossTo = c.grid.marginLeft + (column + 1) * c.grid.cellWidth;
  }
  const EightSteps steps = CentredEightSteps(c);
  const int alongFrom = steps.edges[step] + (step == 0 ? 1 : 0);
  return AlongAcross(c, alongFrom, steps.edges[step + 1], acrossFrom, acrossTo);
}

// The ramps fill the cells from grid line 4 to grid line n - 4 along, and
// two cells across, half a cell each; the grid lines around them stay free.
RampArea Ramps(const Canvas& c) {
  const AlongAxis axis = Along(c);
  RampArea ramps;
  ramps.base = axis.origin + 4 * axis.cell + 1;
  ramps.span = (axis.cells - 8) * axis.cell - 1;
  const int cellsAcross = c.landscape ? c.grid.rows : c.grid.columns;
  const int firstCell = cellsAcross >= 14 ? 3 : 2;
  if (c.landscape) {
    const int y = c.grid.marginTop + firstCell * c.grid.cellHeight;
    const int edges[5] = {y + 1, y + c.grid.cellHeight / 2, y + c.grid.cellHeight,
                          y + (3 * c.grid.cellHeight) / 2, y + 2 * c.grid.cellHeight};
    for (int lane = 0; lane < 4; ++lane) {
      ramps.laneFrom[lane] = edges[lane];
      ramps.laneTo[lane] = edges[lane + 1];
    }
  } else {
    // Turned clockwise, the red lane lies against the right-hand grid line.
    const int x = c.width - c.grid.marginRight - firstCell * c.grid.cellWidth;
    const int edges[5] = {x, x - c.grid.cellWidth / 2, x - c.grid.cellWidth, x - (3 * c.grid.cellWidth) / 2,
                          x - 2 * c.grid.cellWidth + 1};
    for (int lane = 0; lane < 4; ++lane) {
      ramps.laneFrom[lane] = edges[lane + 1];
      ramps.laneTo[lane] = edges[lane];
    }
  }
  return ramps;
}

int RampStepEdge(const RampArea& ramps, int step, int levels) {
  return ramps.base + (2 * step * ramps.span + levels) / (2 * levels);
}

// The bars lie next to the line field's far edge: in landscape the row
// below it, including that row's bottom line; in portrait the column left of
// it, including the line field's outline.
RECT ColorBarBox(const Canvas& c, int bar) {
  const EightSteps steps = CentredEightSteps(c);
  int acrossFrom = 0;
  int acrossTo = 0;
  if (c.landscape) {
    acrossFrom = c.grid.marginTop + (c.grid.rows - 3) * c.grid.cellHeight + 1;
    acrossTo = c.grid.marginTop + (c.grid.rows - 2) * c.grid.cellHeight + 1;
  } else {
    acrossFrom = c.grid.marginLeft + 2 * c.grid.cellWidth + 1;
    acrossTo = c.grid.marginLeft + 3 * c.grid.cellWidth + 1;
  }
  return AlongAcross(c, steps.edges[bar], steps.edges[bar + 1], acrossFrom, acrossTo);
}

// The wedges fill the grid row (landscape) or column (portrait) next to the
// line field, over the first four and the last four cells along: the full
// colours on the outer half, the half colours against the line field.
void StepWedgeOutlines(const Canvas& c, WedgeOutline wedges[4]) {
  if (c.landscape) {
    const int k = LineFieldIndex(c.grid.rows);
    const int top = c.grid.marginTop + (k - 1) * c.grid.cellHeight;
    const int middle = top + c.grid.cellHeight / 2;
    const int bottom = c.grid.marginTop + k * c.grid.cellHeight;
    const int left = c.grid.marginLeft;
    const int right = c.grid.marginLeft + (c.grid.columns - 4) * c.grid.cellWidth;
    const int gridRight = c.grid.marginLeft + c.grid.columns * c.grid.cellWidth;
    wedges[0] = {left, top, left + 4 * c.grid.cellWidth, middle};
    wedges[1] = {right, top, gridRight, middle};
    wedges[2] = {left, middle, left + 4 * c.grid.cellWidth, bottom};
    wedges[3] = {right, middle, gridRight, bottom};
  } else {
    const int k = LineFieldIndex(c.grid.columns);
    const int outer = c.width - (k - 1) * c.grid.cellWidth - c.grid.marginRight;
    const int middle = outer - c.grid.cellWidth / 2;
    const int inner = c.grid.marginLeft + (c.grid.columns - k) * c.grid.cellWidth;
    const int top = c.grid.marginTop;
    const int lower = c.grid.marginTop + (c.grid.rows - 4) * c.grid.cellHeight;
    const int gridBottom = c.grid.marginTop + c.grid.rows * c.grid.cellHeight;
    wedges[0] = {middle, top, outer, top + 4 * c.grid.cellHeight};
    wedges[1] = {middle, lower, outer, gridBottom};
    wedges[2] = {inner, top, middle, top + 4 * c.grid.cellHeight};
    wedges[3] = {inner, lower, middle, gridBottom};
  }
}

// The band runs across the whole canvas, margins included, from grid line k
// to grid line n - 3 (landscape), or from column line 3 to column line
// columns - k (portrait).
RECT LineFieldBox(const Canvas& c) {
  if (c.landscape) {
    const int top = c.grid.marginTop + LineFieldIndex(c.grid.rows) * c.grid.cellHeight;
    const int bottom = c.height - 3 * c.grid.cellHeight - c.grid.marginBottom;
    const RECT box = {0, top, c.width, bottom + 1};
    return box;
  }
  const int left = c.grid.marginLeft + 3 * c.grid.cellWidth;
  const int right = c.width - LineFieldIndex(c.grid.columns) * c.grid.cellWidth - c.grid.marginRight;
  const RECT box = {left, 0, right + 1, c.height};
  return box;
}
