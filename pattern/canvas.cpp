/*
 * Settles the orientation first, since the grid layout depends on it; a square canvas counts as
 * landscape.
 */
#include "pattern/canvas.h"

Canvas DescribeCanvas(int width, int height, int bitsPerPixel, HINSTANCE resources) {
  Canvas canvas = {};
  canvas.width = width;
  canvas.height = height;
  canvas.landscape = width >= height;
  canvas.bitsPerPixel = bitsPerPixel;
  canvas.grid = LayoutForCanvas(width, height, canvas.landscape);
  canvas.resources = resources;
  return canvas;
}
