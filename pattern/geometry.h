// Where the elements that run along the grid lie: the grey steps, the
// ramps, the colour bars, the step wedges and the line field. Pure
// arithmetic on a canvas, shared by the drawing steps and the
// tests. "Along" is left to right in landscape and top to bottom in
// portrait; "across" is the other axis.
#ifndef PELCOR_PATTERN_GEOMETRY_H
#define PELCOR_PATTERN_GEOMETRY_H

#include <windows.h>

#include "pattern/canvas.h"

struct AlongAxis {
  int cells;   // cells along
  int cell;    // cell length along
  int origin;  // first grid line along
};

AlongAxis Along(const Canvas& canvas);

// The nine edges of eight equal steps covering 6 cells (even cell count) or
// 7 cells (odd) in the middle of the grid, along.
struct EightSteps {
  int edges[9];
};
EightSteps CentredEightSteps(const Canvas& canvas);

// A rectangle from its extent along and across, for the canvas's orientation.
RECT AlongAcross(const Canvas& canvas, int alongFrom, int alongTo, int acrossFrom, int acrossTo);

// Grey step `step` (0 to 7, in drawing order) of the rising or the falling
// band. The first step starts one pixel in, leaving the grid line free.
RECT GreyStepBox(const Canvas& canvas, bool rising, int step);

// The four ramps share their extent along, from `base` for `span` pixels,
// and lie side by side across: red, green, blue and grey.
struct RampArea {
  int base;
  int span;
  int laneFrom[4];
  int laneTo[4];
};
RampArea Ramps(const Canvas& canvas);

// Step `step` of `levels` along a ramp: its share of the span, rounded half
// up; with fewer pixels than levels some steps are empty.
int RampStepEdge(const RampArea& ramps, int step, int levels);

// Colour bar `bar` (0 to 7).
RECT ColorBarBox(const Canvas& canvas, int bar);

// The outline lines of a step wedge, all four inclusive, in the order the
// wedges are drawn: full colours at the near end, full colours at the far
// end, half colours at the near end, half colours at the far end.
struct WedgeOutline {
  int left;
  int top;
  int right;
  int bottom;
};
void StepWedgeOutlines(const Canvas& canvas, WedgeOutline wedges[4]);

// The line field's outline as Rectangle takes it: right and bottom one past
// the outline lines.
RECT LineFieldBox(const Canvas& canvas);

#endif
