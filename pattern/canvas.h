// What the pattern is drawn for: one monitor's canvas. Every drawing step
// and every piece of geometry reads only this value, so the pattern knows
// nothing of the window that shows it.
#ifndef PELCOR_PATTERN_CANVAS_H
#define PELCOR_PATTERN_CANVAS_H

#include <windows.h>

#include "pattern/layout.h"

struct Canvas {
  int width;
  int height;
  // Portrait canvases get the landscape arrangement turned a quarter turn
  // clockwise.
  bool landscape;
  // The display's depth; at kPaletteDepthLimit or below the ramps take the
  // palette's 32 levels.
  int bitsPerPixel;
  GridLayout grid;
  // The module whose bitmap resources hold the logos.
  HINSTANCE resources;
};

Canvas DescribeCanvas(int width, int height, int bitsPerPixel, HINSTANCE resources);

// A canvas under kMinimumGridSide on a side has no grid and stays black.
inline bool HasGrid(const Canvas& canvas) {
  return canvas.grid.columns != 0;
}

#endif
