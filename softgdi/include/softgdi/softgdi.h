// The software GDI: the drawing half of Win32 (DCs, pens, brushes, bitmaps,
// palettes and the module's bitmap resources) done in memory, so that the
// pattern's own drawing code runs wherever there is no Windows. What the
// display is like comes from the Settings.
#ifndef SOFTGDI_SOFTGDI_H
#define SOFTGDI_SOFTGDI_H

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

namespace softgdi {

struct Settings {
  // The display's depth: bitmaps made for it reduce their colours to it.
  int bitsPerPixel = 32;
  // Keep track of the pixels whose exact value is the platform's choice:
  // see PixelView::approximate.
  bool markApproximatePixels = false;
  // The resource script (.rc) that the module's bitmaps come from, read as
  // a resource compiler reads it. Empty: the module has no resources.
  std::string resourceScript;
  // When not empty, the resource script and every file it names are read
  // from here, by the path they would have on the disk, and never from the
  // disk: the resources a program carries inside itself.
  std::map<std::string, std::string> resourceFiles;
};

// Takes effect for what is made from then on; objects already made keep
// what they are.
void Configure(const Settings& settings);
const Settings& CurrentSettings();

// The module whose resources the settings name.
HINSTANCE ModuleInstance();

// Pixels read where they lie, without a copy: row-major, colours as the
// display shows them.
struct PixelView {
  int width = 0;
  int height = 0;
  const COLORREF* pixels = nullptr;
  // Where the settings mark them, 1 for each pixel whose exact value is left
  // to the platform and may differ on Windows by design: the edges of a wide
  // pen's ellipse band (not its core), and, on palette displays, bitmap
  // colours that the display has to replace by the nearest static colour.
  // Null where nothing is marked.
  const unsigned char* approximate = nullptr;
  const COLORREF* Row(int y) const { return pixels + static_cast<std::size_t>(y) * width; }
  const unsigned char* ApproximateRow(int y) const {
    return approximate != nullptr ? approximate + static_cast<std::size_t>(y) * width : nullptr;
  }
};

// How a canvas keeps its pixels: as COLORREFs (0x00BBGGRR), or with red
// and blue swapped (0x00RRGGBB, the XRGB8888 of a machine that keeps a
// value's lowest byte first), and with `opaque` set in every pixel. A
// caller whose pixels are one of these has the picture drawn in them as it
// wants them, with no pass of its own; the canvas's pixels are then read
// (CanvasPixels) as they are kept.
struct PixelOrder {
  bool redBlueSwapped = false;
  std::uint32_t opaque = 0;  // bits above the colour's 24
};

// A memory DC at the display's depth with a new, black bitmap of the given
// size selected. `pixels` and `approximate`, where given, hold its width x
// height pixels and their PixelView::approximate bytes, so that a picture
// is drawn where it is to be used; they must outlive the DC. Lent pixels
// are not cleared: they hold what they held until drawn over. Null when the
// DC cannot be made. Free it with DeleteCanvasDC.
//
// `columnsLater`: tall, narrow boxes drawn on the canvas (a line field's
// lines) are stored a row at a time, once something else is drawn or the
// pixels are asked for again; a PixelView taken before shows them only
// once CanvasPixels is called anew. For a caller that reads the picture
// once it is drawn, this writes the memory once, in order.
HDC CreateCanvasDC(int width, int height, COLORREF* pixels = nullptr, unsigned char* approximate = nullptr,
                   PixelOrder order = {}, bool columnsLater = false);
void DeleteCanvasDC(HDC hdc);
// The pixels of the bitmap selected into a memory DC, valid while it stays
// selected, with every column drawn stored; empty for any other DC.
PixelView CanvasPixels(HDC hdc);

}  // namespace softgdi

#endif
