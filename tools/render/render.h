// Runs the program's own first paint on a simulated monitor and returns what
// the monitor shows.
#ifndef PELCOR_RENDER_H
#define PELCOR_RENDER_H

#include <string>

#include "hostwin32/simulation.h"
#include "pattern/layout.h"

struct Rendering {
  bool painted = false;  // false when the canvas could not be built
  hostwin32::Image image;
  GridLayout layout = {};
  int landscape = 0;
};

Rendering RenderMonitor(int width, int height, int bitsPerPixel);

std::string LayoutJson(const GridLayout& layout, int landscape);

#endif
