// Where the elements that run along the grid lie: the grey steps, the
// ramps, the colour bars, the step wedges and the line field. Pure
// arithmetic on a laid-out window, shared by the drawing steps and the
// tests. "Along" is left to right in landscape and top to bottom in
// portrait; "across" is the other axis.
#ifndef PELCOR_GEOMETRY_H
#define PELCOR_GEOMETRY_H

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

// Grey step `step` (0 to 7, in drawing order) of the rising or the falling
// band. The first step starts one pixel in, leaving the grid line free.
RECT GreyStepBox(const PatternWindow& window, bool rising, int step);

// The four ramps share their extent along, from `base` for `span` pixels,
// and lie side by side across: red, green, blue and grey.
struct RampArea {
  int base;
  int span;
  int laneFrom[4];
  int laneTo[4];
};
RampArea Ramps(const PatternWindow& window);

// Step `step` of `levels` along a ramp: its share of the span, rounded half
// up; with fewer pixels than levels some steps are empty.
int RampStepEdge(const RampArea& ramps, int step, int levels);

// Colour bar `bar` (0 to 7).
RECT ColorBarBox(const PatternWindow& window, int bar);

// The outline lines of a step wedge, all four inclusive, in the order the
// wedges are drawn: full colours at the near end, full colours at the far
// end, half colours at the near end, half colours at the far end.
struct WedgeOutline {
  int left;
  int top;
  int right;
  int bottom;
};
void StepWedgeOutlines(const PatternWindow& window, WedgeOutline wedges[4]);

// The line field's outline as Rectangle takes it: right and bottom one past
// the outline lines.
RECT LineFieldBox(const PatternWindow& window);

// Paints a rectangle with a brush made for it alone.
void FillWithNewBrush(HDC hdc, const RECT& rect, COLORREF color);

#endif
