#include "core/render_pattern.h"

#include <cstdint>
#include <optional>

#include "core/monitor_picture.h"
#include "core/pixel_layout.h"
#include "pattern/canvas.h"

namespace pelcor {

namespace {

bool Indexed(const PixelLayout& layout) {
  return layout.redMask == 0 && layout.greenMask == 0 && layout.blueMask == 0;
}

// A picture that can be drawn where it is to be shown: four bytes a pixel,
// rows without padding, aligned for the GDI's colours.
bool DrawsInPlace(const PatternTarget& target) {
  return !Indexed(target.layout) && target.layout.bitsPerPixel == 32 &&
         target.bytesPerLine == 4 * target.width &&
         reinterpret_cast<std::uintptr_t>(target.pixels) % alignof(COLORREF) == 0;
}

// The picture's colours as colormap indices; the shared list grows only
// when this picture's colours fit.
bool ConvertToColormap(const softgdi::PixelView& picture, const PatternTarget& target,
                       SharedColormap* colormap) {
  std::vector<COLORREF> entries(colormap->entries.begin(), colormap->entries.end());
  if (!BuildColormap(picture, colormap->cells, &entries) ||
      !ConvertIndexed(picture, entries, target.layout, target.pixels, target.bytesPerLine)) {
    return false;
  }
  colormap->entries.assign(entries.begin(), entries.end());
  return true;
}

}  // namespace

PatternTarget TrueColourTarget(unsigned char* pixels, int width, int height, int bytesPerLine,
                               const PixelLayout& layout) {
  PatternTarget target;
  target.width = width;
  target.height = height;
  target.depth = 32;
  target.pixels = pixels;
  target.bytesPerLine = bytesPerLine;
  target.layout = layout;
  return target;
}

bool RenderPattern(const PatternTarget& target, SharedColormap* colormap) {
  if (Indexed(target.layout) != (colormap != nullptr) || target.pixels == nullptr) return false;
  COLORREF* inPlace = DrawsInPlace(target) ? reinterpret_cast<COLORREF*>(target.pixels) : nullptr;
  // Drawn where it is to be shown, and kept in the caller's own order
  // where the canvas can keep it: then no pixel is written twice for the
  // layout's sake, nor read back.
  const std::optional<softgdi::PixelOrder> kept =
      inPlace != nullptr ? KeptOrder(target.layout) : std::nullopt;
  const MonitorPicture picture(target.width, target.height, target.depth, target.approximate != nullptr,
                               inPlace, target.approximate, kept.value_or(softgdi::PixelOrder()));
  const softgdi::PixelView pixels = picture.Pixels();
  if (pixels.width != target.width || pixels.height != target.height) return false;
  if (kept) return true;
  if (colormap != nullptr) return ConvertToColormap(pixels, target, colormap);
  return ConvertTrueColor(pixels, target.layout, target.pixels, target.bytesPerLine);
}

}  // namespace pelcor
