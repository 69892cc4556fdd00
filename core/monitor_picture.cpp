#include "core/monitor_picture.h"

#include "core/embedded_resources.h"

namespace pelcor {

namespace {

// The display of one picture, with the program's resources as built in:
// read once a thread, as they never change, and each thread sets the depth
// of the picture it draws.
const softgdi::Settings& DisplaySettings(int bitsPerPixel, bool markApproximatePixels) {
  thread_local softgdi::Settings settings = [] {
    softgdi::Settings builtIn;
    builtIn.resourceScript = kEmbeddedResourceScript;
    builtIn.resourceFiles = EmbeddedResourceFiles();
    return builtIn;
  }();
  settings.bitsPerPixel = bitsPerPixel;
  settings.markApproximatePixels = markApproximatePixels;
  return settings;
}

}  // namespace

MonitorPicture::MonitorPicture(int width, int height, int bitsPerPixel, bool markApproximatePixels,
                               COLORREF* pixels, unsigned char* approximate, softgdi::PixelOrder order)
    : description_(), dc_(nullptr), palette_({nullptr, nullptr}) {
  softgdi::Configure(DisplaySettings(bitsPerPixel, markApproximatePixels));
  description_ = DescribeCanvas(width, height, bitsPerPixel, softgdi::ModuleInstance());
  // The picture is read only once it is drawn.
  dc_ = softgdi::CreateCanvasDC(width, height, pixels, approximate, order, true);
  if (dc_ != nullptr) palette_ = DrawPatternOnCanvas(nullptr, dc_, description_);
}

MonitorPicture::~MonitorPicture() {
  if (dc_ == nullptr) return;
  // The palette is released through the DC, so this comes before the DC is deleted.
  ReleaseCanvasPalette(dc_, &palette_);
  softgdi::DeleteCanvasDC(dc_);
}

}  // namespace pelcor
