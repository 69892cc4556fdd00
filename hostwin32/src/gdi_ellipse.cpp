// Ellipse: the shape inscribed in a box, outlined with the selected pen and
// filled with the selected brush.
#include <cmath>

#include "raster.h"

using namespace hostwin32;

// The ellipse inscribed in the box, with its outline on the box's first and
// last pixel rows and columns. Distances are measured from pixel centres.
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  Log(LogLine("Ellipse", {left, top, right, bottom}));
  DrawingTools tools = ToolsOf(LookUpDC(hdc));
  if (tools.surface == nullptr) {
    return FALSE;
  }
  Normalise(left, top, right, bottom);
  if (right - left < 1 || bottom - top < 1) {
    return TRUE;
  }
  const double centreX = (left + right - 1) / 2.0;
  const double centreY = (top + bottom - 1) / 2.0;
  const double radiusX = (right - left - 1) / 2.0;
  const double radiusY = (bottom - top - 1) / 2.0;
  const double halfPen = tools.outline ? tools.penWidth / 2.0 : 0.5;
  auto inside = [&](int x, int y, double grow) {
    const double rx = radiusX + grow;
    const double ry = radiusY + grow;
    if (rx <= 0 || ry <= 0) return false;
    const double dx = (x - centreX) / rx;
    const double dy = (y - centreY) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
  const int reach = tools.outline ? tools.penWidth : 1;
  for (int y = top - reach; y < bottom + reach; ++y) {
    for (int x = left - reach; x < right + reach; ++x) {
      if (!tools.surface->Contains(x, y)) continue;
      if (tools.outline && inside(x, y, halfPen) && !inside(x, y, -halfPen)) {
        tools.surface->At(x, y) = tools.penColor;
      } else if (tools.fill && inside(x, y, -halfPen)) {
        tools.surface->At(x, y) = tools.fillColor;
      }
    }
  }
  return TRUE;
}

