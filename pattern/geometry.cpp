#include "pattern/geometry.h"

#include "pattern/layout.h"
#include "window/pattern_window.h"

AlongAxis Along(const PatternWindow& window) {
  AlongAxis axis;
  axis.cells = window.landscape ? window.columns : window.rows;
  axis.cell = window.landscape ? window.cellWidth : window.cellHeight;
  axis.origin = window.landscape ? window.marginLeft : window.marginTop;
  return axis;
}

EightSteps CentredEightSteps(const PatternWindow& window) {
  const AlongAxis axis = Along(window);
  const int coveredCells = axis.cells % 2 != 0 ? 7 : 6;
  const int firstLine = axis.cells / 2 - 3;
  EightSteps steps;
  // Each step is coveredCells / 8 of a cell long; eighths keep it exact.
  for (int j = 0; j <= 8; ++j) {
    steps.edges[j] = axis.origin + (axis.cell * (8 * firstLine + j * coveredCells)) / 8;
  }
  return steps;
}

RECT AlongAcross(const PatternWindow& window, int alongFrom, int alongTo, int acrossFrom, int acrossTo) {
  if (window.landscape) {
    const RECT rect = {alongFrom, acrossFrom, alongTo, acrossTo};
    return rect;
  }
  const RECT rect = {acrossFrom, alongFrom, acrossTo, alongTo};
  return rect;
}

RECT GreyStepBox(const PatternWindow& w, bool rising, int step) {
  int acrossFrom = 0;
  int acrossTo = 0;
  if (w.landscape) {
    const int row = rising ? w.rows - 2 : (w.rows >= 14 ? 2 : 1);
    acrossFrom = w.marginTop + row * w.cellHeight + 1;
    acrossTo = w.marginTop + (row + 1) * w.cellHeight;
  } else {
    const int column = rising ? 1 : (w.columns >= 14 ? w.columns - 3 : w.columns - 2);
    acrossFrom = w.marginLeft + column * w.cellWidth + 1;
    acrossTo = w.marginLeft + (column + 1) * w.cellWidth;
  }
  const EightSteps steps = CentredEightSteps(w);
  const int alongFrom = steps.edges[step] + (step == 0 ? 1 : 0);
  return AlongAcross(w, alongFrom, steps.edges[step + 1], acrossFrom, acrossTo);
}

// The ramps fill the cells from grid line 4 to grid line n - 4 along, and
// two cells across, half a cell each; the grid lines around them stay free.
RampArea Ramps(const PatternWindow& w) {
  const AlongAxis axis = Along(w);
  RampArea ramps;
  ramps.base = axis.origin + 4 * axis.cell + 1;
  ramps.span = (axis.cells - 8) * axis.cell - 1;
  const int cellsAcross = w.landscape ? w.rows : w.columns;
  const int firstCell = cellsAcross >= 14 ? 3 : 2;
  if (w.landscape) {
    const int y = w.marginTop + firstCell * w.cellHeight;
    const int edges[5] = {y + 1, y + w.cellHeight / 2, y + w.cellHeight, y + (3 * w.cellHeight) / 2,
                          y + 2 * w.cellHeight};
    for (int lane = 0; lane < 4; ++lane) {
      ramps.laneFrom[lane] = edges[lane];
      ramps.laneTo[lane] = edges[lane + 1];
    }
  } else {
    // Turned clockwise, the red lane lies against the right-hand grid line.
    const int x = w.width - w.marginRight - firstCell * w.cellWidth;
    const int edges[5] = {x, x - w.cellWidth / 2, x - w.cellWidth, x - (3 * w.cellWidth) / 2,
                          x - 2 * w.cellWidth + 1};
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
RECT ColorBarBox(const PatternWindow& w, int bar) {
  const EightSteps steps = CentredEightSteps(w);
  int acrossFrom = 0;
  int acrossTo = 0;
  if (w.landscape) {
    acrossFrom = w.marginTop + (w.rows - 3) * w.cellHeight + 1;
    acrossTo = w.marginTop + (w.rows - 2) * w.cellHeight + 1;
  } else {
    acrossFrom = w.marginLeft + 2 * w.cellWidth + 1;
    acrossTo = w.marginLeft + 3 * w.cellWidth + 1;
  }
  return AlongAcross(w, steps.edges[bar], steps.edges[bar + 1], acrossFrom, acrossTo);
}

// The wedges fill the grid row (landscape) or column (portrait) next to the
// line field, over the first four and the last four cells along: the full
// colours on the outer half, the half colours against the line field.
void StepWedgeOutlines(const PatternWindow& w, WedgeOutline wedges[4]) {
  if (w.landscape) {
    const int k = LineFieldIndex(w.rows);
    const int top = w.marginTop + (k - 1) * w.cellHeight;
    const int middle = top + w.cellHeight / 2;
    const int bottom = w.marginTop + k * w.cellHeight;
    const int left = w.marginLeft;
    const int right = w.marginLeft + (w.columns - 4) * w.cellWidth;
    const int gridRight = w.marginLeft + w.columns * w.cellWidth;
    wedges[0] = {left, top, left + 4 * w.cellWidth, middle};
    wedges[1] = {right, top, gridRight, middle};
    wedges[2] = {left, middle, left + 4 * w.cellWidth, bottom};
    wedges[3] = {right, middle, gridRight, bottom};
  } else {
    const int k = LineFieldIndex(w.columns);
    const int outer = w.width - (k - 1) * w.cellWidth - w.marginRight;
    const int middle = outer - w.cellWidth / 2;
    const int inner = w.marginLeft + (w.columns - k) * w.cellWidth;
    const int top = w.marginTop;
    const int lower = w.marginTop + (w.rows - 4) * w.cellHeight;
    const int gridBottom = w.marginTop + w.rows * w.cellHeight;
    wedges[0] = {middle, top, outer, top + 4 * w.cellHeight};
    wedges[1] = {middle, lower, outer, gridBottom};
    wedges[2] = {inner, top, middle, top + 4 * w.cellHeight};
    wedges[3] = {inner, lower, middle, gridBottom};
  }
}

// The band runs across the whole canvas, margins included, from grid line k
// to grid line n - 3 (landscape), or from column line 3 to column line
// columns - k (portrait).
RECT LineFieldBox(const PatternWindow& w) {
  if (w.landscape) {
    const int top = w.marginTop + LineFieldIndex(w.rows) * w.cellHeight;
    const int bottom = w.height - 3 * w.cellHeight - w.marginBottom;
    const RECT box = {0, top, w.width, bottom + 1};
    return box;
  }
  const int left = w.marginLeft + 3 * w.cellWidth;
  const int right = w.width - LineFieldIndex(w.columns) * w.cellWidth - w.marginRight;
  const RECT box = {left, 0, right + 1, w.height};
  return box;
}

void FillWithNewBrush(HDC hdc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &rect, brush);
  DeleteObject(brush);
}
