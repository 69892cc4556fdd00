// Runs the program's own first paint on a simulated monitor and returns what
// the monitor shows.
#ifndef PELCOR_RENDER_H
#define PELCOR_RENDER_H

#include <string>

#include "hostwin32/simulation.h"
#include "pattern/canvas.h"

struct Rendering {
  bool painted = false;  // false when the canvas could not be built
  hostwin32::Image image;
  Canvas canvas = {};
};

// The simulated machine for one monitor of the given size and depth, with
// the program's resources.
hostwin32::MachineConfig MonitorMachine(int width, int height, int bitsPerPixel);

Rendering RenderMonitor(int width, int height, int bitsPerPixel);

std::string LayoutJson(const Canvas& canvas);

#endif
