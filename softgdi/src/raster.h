// Helpers shared by the drawing calls of the software GDI.
#ifndef SOFTGDI_RASTER_H
#define SOFTGDI_RASTER_H

#include "softgdi/internals.h"

namespace softgdi {

// What a drawing call draws with: the DC's surface, and its pen and brush
// with their colours already reduced to the surface's depth.
struct DrawingTools {
  Surface* surface = nullptr;
  bool outline = false;
  int penWidth = 1;
  COLORREF penColor = 0;
  bool fill = false;
  COLORREF fillColor = 0;
};

DrawingTools ToolsOf(DeviceContext* dc);

// Fills [left, right) x [top, bottom), clipped to the surface.
void FillBox(Surface& surface, int left, int top, int right, int bottom, COLORREF color);

// The pixels a pen of `width` covers around an outline pixel line: half of
// the pen before the line and the rest, including the line, after it.
int PenBefore(int width);
int PenAfter(int width);

// Puts left <= right and top <= bottom.
void Normalise(int& left, int& top, int& right, int& bottom);

}  // namespace softgdi

#endif
