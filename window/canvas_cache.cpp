#include "window/canvas_cache.h"

#include "pattern/canvas.h"
#include "pattern/pattern.h"

CanvasCache::CanvasCache(int width, int height, HINSTANCE resources)
    : width_(width),
      height_(height),
      resources_(resources),
      bitsPerPixel_(0),
      memDC_(nullptr),
      bitmap_(nullptr),
      initialBitmap_(nullptr),
      palette_({nullptr, nullptr}) {}

CanvasCache::~CanvasCache() {
  Release();
}

void CanvasCache::Paint(HDC paintDC) {
  // A mode change may have given the display another depth: a canvas made
  // for the old one would be copied with the wrong colours, or without the
  // palette that an 8-bit display needs.
  if (memDC_ != nullptr && GetDeviceCaps(paintDC, BITSPIXEL) != bitsPerPixel_) {
    Release();
  }
  if (memDC_ == nullptr) {
    Build(paintDC);
    if (memDC_ == nullptr) {
      return;
    }
  } else if (palette_.ramps != nullptr) {
    RealizeCanvasPalette(paintDC, memDC_, palette_.ramps);
  }
  BitBlt(paintDC, 0, 0, width_, height_, memDC_, 0, 0, SRCCOPY);
}

void CanvasCache::Build(HDC paintDC) {
  bitsPerPixel_ = GetDeviceCaps(paintDC, BITSPIXEL);
  const Canvas canvas = DescribeCanvas(width_, height_, bitsPerPixel_, resources_);

  memDC_ = CreateCompatibleDC(paintDC);
  if (memDC_ == nullptr) {
    return;
  }
  bitmap_ = CreateCompatibleBitmap(paintDC, width_, height_);
  if (bitmap_ == nullptr) {
    DeleteDC(memDC_);
    memDC_ = nullptr;
    return;
  }
  initialBitmap_ = SelectObject(memDC_, bitmap_);
  palette_ = DrawPatternOnCanvas(paintDC, memDC_, canvas);
}

void CanvasCache::Release() {
  ReleaseCanvasPalette(memDC_, &palette_);
  if (memDC_ != nullptr) {
    SelectObject(memDC_, initialBitmap_);
    DeleteDC(memDC_);
    memDC_ = nullptr;
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
}

void CanvasCache::Resize(int width, int height) {
  // The pattern depends on the size alone: a monitor that only moved keeps
  // its canvas.
  if (width != width_ || height != height_) {
    Release();
    width_ = width;
    height_ = height;
  }
}
