// Geometry shared by the elements that run along the grid: the grey steps,
// the ramps and the colour bars. "Along" is left to right in landscape and
// top to bottom in portrait; "across" is the other axis.
#ifndef PELCOR_BANDS_H
#define PELCOR_BANDS_H

#include <windows.h>

class PatternWindow;

struct AlongAxis {
  int cells;   // cells along
  int cell;    // cell length along
  int origin;  // first grid line along
};

AlongAxis Along(const PatternWindow& window);

// The nine edges of eight equal steps covering 6 cells (even cell count) or
// 7 cells (odd) in the middle of the grid, along.
struct EightSteps {
  int edges[9];
};
EightSteps CentredEightSteps(const PatternWindow& window);

// A rectangle from its extent along and across, for the window's orientation.
RECT AlongAcross(const PatternWindow& window, int alongFrom, int alongTo, int acrossFrom, int acrossTo);

// Paints a rectangle with a brush made for it alone.
void FillWithNewBrush(HDC hdc, const RECT& rect, COLORREF color);

#endif
