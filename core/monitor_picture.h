// One monitor's pattern drawn by the software GDI into a canvas of the
// monitor's size, the way the window's canvas cache draws it on Windows,
// with no window to copy it to. One at a time: the GDI has one display.
#ifndef PELCOR_CORE_MONITOR_PICTURE_H
#define PELCOR_CORE_MONITOR_PICTURE_H

#include <windows.h>

#include "pattern/canvas.h"
#include "pattern/pattern.h"
#include "softgdi/softgdi.h"

namespace pelcor {

class MonitorPicture {
 public:
  // Throws std::bad_alloc when the canvas's pixels do not fit in memory.
  // The approximate pixels are marked only when asked for, as that takes a
  // byte a pixel. `pixels` and `approximate`, where given, are where the
  // picture is drawn (width x height of each, outliving this object), its
  // pixels kept in `order`.
  MonitorPicture(int width, int height, int bitsPerPixel, bool markApproximatePixels,
                 COLORREF* pixels = nullptr, unsigned char* approximate = nullptr,
                 softgdi::PixelOrder order = {});
  ~MonitorPicture();
  MonitorPicture(const MonitorPicture&) = delete;
  MonitorPicture& operator=(const MonitorPicture&) = delete;

  const Canvas& Description() const { return description_; }
  // Valid while this object lives; empty when the canvas could not be made.
  softgdi::PixelView Pixels() const { return softgdi::CanvasPixels(dc_); }

 private:
  Canvas description_;
  HDC dc_;
  CanvasPalette palette_;
};

}  // namespace pelcor

#endif
