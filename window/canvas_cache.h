// One monitor's pattern kept off screen: drawn once, into a bitmap of the
// monitor's size, at the first paint that can build it, and then copied to
// the window at every paint, until the monitor's size or depth changes.
#ifndef PELCOR_WINDOW_CANVAS_CACHE_H
#define PELCOR_WINDOW_CANVAS_CACHE_H

#include <windows.h>

#include "pattern/pattern.h"

class CanvasCache {
 public:
  CanvasCache(int width, int height, HINSTANCE resources);
  ~CanvasCache();
  CanvasCache(const CanvasCache&) = delete;
  CanvasCache& operator=(const CanvasCache&) = delete;

  // Builds the canvas if there is none yet, or if the display's depth is no
  // longer the one it was drawn for, then copies it to the paint DC. A
  // canvas that cannot be built leaves the window as it is, to be tried
  // again at the next paint.
  void Paint(HDC paintDC);
  bool IsBuilt() const { return memDC_ != nullptr; }
  // Frees the canvas and its palette; the next paint builds them again.
  void Release();
  // The monitor's size now; a new one has the next paint draw the pattern
  // for it.
  void Resize(int width, int height);

 private:
  void Build(HDC paintDC);

  int width_;
  int height_;
  HINSTANCE resources_;
  // The display depth the canvas was drawn for.
  int bitsPerPixel_;
  HDC memDC_;
  HBITMAP bitmap_;
  HGDIOBJ initialBitmap_;
  CanvasPalette palette_;
};

#endif
