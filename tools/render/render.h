// Runs the program's own first paint on a simulated monitor and returns what
// the monitor shows.
#ifndef PELCOR_RENDER_H
#define PELCOR_RENDER_H

#include <string>

#include "desktop/simulation.h"
#include "pattern/canvas.h"
#include "pattern/pattern.h"

struct Rendering {
  bool painted = false;  // false when the canvas could not be built
  desktop::Image image;
  Canvas canvas = {};
};

Rendering RenderMonitor(int width, int height, int bitsPerPixel);

// The same pattern drawn once into a canvas of the monitor's size, the way
// the window's canvas cache draws it, with no window to copy it to: the
// pixels are RenderMonitor's, held once. One at a time, since each starts
// the simulated machine afresh.
class MonitorCanvas {
 public:
  // Throws std::bad_alloc when the canvas's pixels do not fit in memory.
  // The approximate pixels are marked only when asked for, as the marks
  // take a byte a pixel. `storage`, where given, is where the pixels are
  // drawn (width x height of them, outliving this object), so that a
  // picture needs no second copy of itself.
  MonitorCanvas(int width, int height, int bitsPerPixel, bool markApproximatePixels,
                COLORREF* storage = nullptr);
  ~MonitorCanvas();
  MonitorCanvas(const MonitorCanvas&) = delete;
  MonitorCanvas& operator=(const MonitorCanvas&) = delete;

  const Canvas& Description() const { return description_; }
  // Valid while this object lives.
  softgdi::PixelView Pixels() const { return softgdi::CanvasPixels(dc_); }

 private:
  Canvas description_;
  HDC dc_;
  CanvasPalette palette_;
};

std::string LayoutJson(const Canvas& canvas);

#endif
