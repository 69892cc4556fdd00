/*
 * Turns positions along and across the grid into canvas coordinates, so that callers need not
 * branch on orientation.
 */
#include "pattern/bands.h"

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
    // Dividing last keeps rounding from adding up: with 15 cells of 50 and origin 0, edge 1 is
    // 1950 / 8 = 243 and edge 8 exactly 550.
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

void FillWithNewBrush(HDC hdc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &rect, brush);
  DeleteObject(brush);
}
