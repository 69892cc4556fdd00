// The canvas's colours turned into a front end's pixels. Pure, so that every
// layout is tested without a display.
#ifndef PELCOR_CORE_PIXEL_LAYOUT_H
#define PELCOR_CORE_PIXEL_LAYOUT_H

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/render_pattern.h"
#include "softgdi/softgdi.h"

namespace pelcor {

// Each channel keeps its top bits, which undoes the way a 16-bit canvas
// widens its 5- and 6-bit channels to 8.
unsigned long TrueColorPixel(COLORREF color, const PixelLayout& format);

void StorePixel(unsigned char* row, int x, int bitsPerPixel, bool msbFirst, unsigned long value);

// The order a canvas keeps its pixels in to be the layout's own, where the
// layout is one it can keep (four bytes a pixel, R, G and B as a COLORREF
// has them or with red and blue swapped, lowest byte first on a machine
// that keeps it first): the picture is then drawn as the caller wants it,
// with no pass of its own. Nothing for any other layout.
std::optional<softgdi::PixelOrder> KeptOrder(const PixelLayout& format);

// Writes the picture into an image of the same size; false for a layout it
// cannot write. At 32 bits a pixel with rows of 4 x width bytes the picture
// may lie in `data` itself: each pixel is read before it is written.
bool ConvertTrueColor(const softgdi::PixelView& picture, const PixelLayout& format, unsigned char* data,
                      int bytesPerLine);

// The colormap of an indexed display, which all its windows share: the ramp
// palette's entries first (when `entries` is empty), then every other
// colour the picture uses that is not listed yet. False when they do not
// fit in `cells` entries.
bool BuildColormap(const softgdi::PixelView& picture, int cells, std::vector<COLORREF>* entries);

// Each pixel becomes the index of its colour in `entries`; false when the
// picture has a colour that is not there.
bool ConvertIndexed(const softgdi::PixelView& picture, const std::vector<COLORREF>& entries,
                    const PixelLayout& format, unsigned char* data, int bytesPerLine);

}  // namespace pelcor

#endif
