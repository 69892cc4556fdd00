// Runs the program's own first paint on a simulated monitor and returns what
// the monitor shows.
#ifndef PELCOR_TESTS_RENDER_MONITOR_H
#define PELCOR_TESTS_RENDER_MONITOR_H

#include "desktop/simulation.h"
#include "pattern/canvas.h"

struct Rendering {
  bool painted = false;  // false when the canvas could not be built
  desktop::Image image;
  Canvas canvas = {};
};

Rendering RenderMonitor(int width, int height, int bitsPerPixel);

#endif
