// The software rasteriser: colour reduction to the surface's depth and the
// drawing calls. Shapes follow GDI's rules: a box leaves out its right and
// bottom edges, LineTo leaves out its end point, and a wide pen is centred on
// the outline.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "raster.h"

namespace softgdi {

namespace {

// The twenty colours a palette display reserves for the system.
const COLORREF kStaticColors[20] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
    RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
    RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
    RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
};

// With this bit set, ResolveColor matches against the DC's own palette on a surface of 2 to 8
// bits; other depths ignore it.
const COLORREF kPaletteRgbFlag = 0x02000000;

// Squared distance in RGB space. It is only compared, so no root is needed, and its maximum, 3 *
// 255 * 255 = 195075, fits an int.
int Distance(COLORREF a, COLORREF b) {
  const int red = GetRValue(a) - GetRValue(b);
  const int green = GetGValue(a) - GetGValue(b);
  const int blue = GetBValue(a) - GetBValue(b);
  return red * red + green * green + blue * blue;
}

// Linear search that converts each candidate with toColor and keeps the closest. An empty range
// yields 0, which is black.
template <typename Range, typename ToColor>
COLORREF Nearest(COLORREF color, const Range& candidates, ToColor toColor) {
  COLORREF best = 0;
  // A negative distance means nothing has been looked at yet, so the first candidate is taken
  // whatever its distance. After that only a strictly smaller one wins, so the earlier entry keeps
  // a tie.
  int bestDistance = -1;
  for (const auto& candidate : candidates) {
    const COLORREF option = toColor(candidate);
    const int distance = Distance(color, option);
    if (bestDistance < 0 || distance < bestDistance) {
      best = option;
      bestDistance = distance;
    }
  }
  return best;
}

// Rounds a channel down to its top bits, then repeats the highest of them in the freed low bits so
// that full intensity survives. With 5 bits, 255 becomes 31, then 248 | 7 = 255, and 200 becomes
// 25, then 200 | 6 = 206.
BYTE Expand(int value, int bits) {
  const int reduced = value >> (8 - bits);
  return static_cast<BYTE>((reduced << (8 - bits)) | (reduced >> (2 * bits - 8)));
}

// One row of a box, in a call of its own. A fresh WebAssembly engine runs
// a call to its end in the code it started with, and puts its optimised
// code in place only between calls: a large box filled in one call would
// be filled by the first, slow code throughout.
// Eight pixels a step, copied from a block of them: compilers make that a
// few wide stores (two of 16 bytes on x86-64), where a loop of pixels is a
// store, an add, a compare and a branch a pixel, which an emulated CPU pays
// in full.
[[gnu::noinline]] void FillRow(COLORREF* row, int count, COLORREF color) {
  constexpr int kBlock = 8;
  COLORREF block[kBlock];
  std::fill_n(block, kBlock, color);
  int x = 0;
  for (; x + kBlock <= count; x += kBlock) std::memcpy(row + x, block, sizeof(block));
  for (; x < count; ++x) row[x] = color;
}

// Boxes up to this wide are filled row by row in place; on a canvas that
// defers columns, those this tall or taller wait to be stored a row at a
// time.
constexpr int kNarrowBox = 8;
constexpr int kTallBox = 16;

}  // namespace

void FillBox(Surface& surface, int left, int top, int right, int bottom, COLORREF color) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, surface.width);
  bottom = std::min(bottom, surface.height);
  const COLORREF stored = surface.Stored(color);
  const int width = right - left;
  if (width <= 0 || top >= bottom) return;
  if (width <= kNarrowBox && bottom - top >= kTallBox && surface.defersColumns) {
    surface.pendingColumns.push_back({left, top, right, bottom, stored});
    if (surface.pendingColumns.size() >= Surface::kMostPendingColumns) surface.StorePendingColumns();
    surface.MarkApproximate(left, top, right, bottom, false);
    return;
  }
  surface.StorePendingColumns();
  if (width <= kNarrowBox) {
    // A column a few pixels wide (a line of the line field, the grid's),
    // a store a pixel, with no call for each row's few.
    COLORREF* pixel = &surface.At(left, top);
    for (int y = top; y < bottom; ++y, pixel += surface.width) {
      for (int x = 0; x < width; ++x) pixel[x] = stored;
    }
  } else {
    for (int y = top; y < bottom; ++y) FillRow(&surface.At(left, y), width, stored);
  }
  surface.MarkApproximate(left, top, right, bottom, false);
}

// Gathers what a shape needs from the DC, with colours already reduced to the target's depth. A
// null surface is the failure signal, and callers test it before using anything else, including
// the DC itself.
DrawingTools ToolsOf(DeviceContext* dc) {
  DrawingTools tools;
  tools.surface = TargetSurface(dc);
  if (tools.surface == nullptr) {
    return tools;
  }
  if (const Pen* pen = LookUpAs<Pen>(dc->pen, GdiKind::Pen)) {
    tools.outline = pen->style != PS_NULL;
    tools.penWidth = pen->width;
    tools.penColor = ResolveColor(dc, pen->color, tools.surface->bitsPerPixel);
  }
  if (const Brush* brush = LookUpAs<Brush>(dc->brush, GdiKind::Brush)) {
    tools.fill = brush->style == BS_SOLID;
    tools.fillColor = ResolveColor(dc, brush->color, tools.surface->bitsPerPixel);
  }
  return tools;
}

// PenBefore, PenAfter and the outline pixel itself add up to the pen's width. A width of 3 gives 1
// and 1; a width of 4 gives 2 and 1, so the spare pixel of an even pen falls to the left and top.
int PenBefore(int width) {
  return width / 2;
}
int PenAfter(int width) {
  return width - 1 - width / 2;
}

void Normalise(int& left, int& top, int& right, int& bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

// Finds the pixels a DC draws on, afresh for each call: the desktop's surface for a window DC, the
// selected bitmap's for a memory DC. The pointer is borrowed, and is null for a null DC or when
// there is no desktop.
Surface* TargetSurface(DeviceContext* dc) {
  if (dc == nullptr) {
    return nullptr;
  }
  if (dc->kind == GdiKind::WindowDC) {
    Desktop* desktop = TheGdi().desktop;
    return desktop != nullptr ? desktop->WindowSurface(dc->window) : nullptr;
  }
  Bitmap* bitmap = LookUpAs<Bitmap>(dc->bitmap, GdiKind::Bitmap);
  return bitmap != nullptr ? &bitmap->surface : nullptr;
}

// Returns the colour a surface of this depth can show, still as an RGB value and not as a palette
// index. The high byte is dropped from the result but is read for the palette flag.
COLORREF ResolveColor(DeviceContext* dc, COLORREF color, int bitsPerPixel) {
  const COLORREF rgb = color & 0x00FFFFFF;
  if (bitsPerPixel == 1) {
    // The threshold is an average of 128 per channel: mid grey (128, 128, 128) sums to 384 and
    // turns white, while (255, 128, 0) sums to 383 and turns black.
    return GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb) >= 384 ? RGB(255, 255, 255) : RGB(0, 0, 0);
  }
  if (bitsPerPixel <= 8) {
    const Palette* palette = dc != nullptr ? LookUpAs<Palette>(dc->palette, GdiKind::Palette) : nullptr;
    // The DC's palette counts only if the colour asks for it and the palette is an application's
    // own with entries in it. Otherwise the static system colours below are searched.
    if ((color & kPaletteRgbFlag) != 0 && palette != nullptr && !palette->stock &&
        !palette->entries.empty()) {
      return Nearest(rgb, palette->entries,
                     [](const PALETTEENTRY& entry) { return RGB(entry.peRed, entry.peGreen, entry.peBlue); });
    }
    return Nearest(rgb, kStaticColors, [](COLORREF option) { return option; });
  }
  if (bitsPerPixel <= 16) {
    return RGB(Expand(GetRValue(rgb), 5), Expand(GetGValue(rgb), 6), Expand(GetBValue(rgb), 5));
  }
  return rgb;
}

}  // namespace softgdi

using namespace softgdi;

// Allowed gets the coordinates as the caller passed them, before Normalise swaps them, and its
// answer does not stop the drawing. An empty box succeeds without painting.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Allowed(GdiCall::Rectangle, {left, top, right, bottom});
  DrawingTools tools = ToolsOf(LookUpDC(hdc));
  if (tools.surface == nullptr) {
    return FALSE;
  }
  Normalise(left, top, right, bottom);
  if (right - left < 1 || bottom - top < 1) {
    return TRUE;
  }
  if (!tools.outline) {
    // Without an outline the fill takes the outline's place, one pixel
    // short on the right and bottom.
    if (tools.fill) FillBox(*tools.surface, left, top, right - 1, bottom - 1, tools.fillColor);
    return TRUE;
  }
  // The fill goes first because the inner half of a wide pen overlaps it and must end up on top.
  if (tools.fill) {
    FillBox(*tools.surface, left + 1, top + 1, right - 1, bottom - 1, tools.fillColor);
  }
  const int before = PenBefore(tools.penWidth);
  const int after = PenAfter(tools.penWidth);
  const int lastX = right - 1;
  const int lastY = bottom - 1;
  Surface& surface = *tools.surface;
  // Each side is a box around its line of outline pixels, long enough to cover the corners. With
  // left 2, right 10 and a pen of 3, lastX is 9, so the left side covers columns 1 to 3 and the
  // right side 8 to 10.
  FillBox(surface, left - before, top - before, lastX + after + 1, top + after + 1, tools.penColor);
  FillBox(surface, left - before, lastY - before, lastX + after + 1, lastY + after + 1, tools.penColor);
  FillBox(surface, left - before, top - before, left + after + 1, lastY + after + 1, tools.penColor);
  FillBox(surface, lastX - before, top - before, lastX + after + 1, lastY + after + 1, tools.penColor);
  return TRUE;
}

// Needs only a valid DC, not a surface. The old position is handed out before it is overwritten.
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  Allowed(GdiCall::MoveToEx, {x, y});
  DeviceContext* dc = LookUpDC(hdc);
  if (dc == nullptr) {
    return FALSE;
  }
  if (previous != nullptr) {
    *previous = dc->position;
  }
  dc->position = {x, y};
  return TRUE;
}

// Bresenham's line from the current position, leaving out the end point.
BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  Allowed(GdiCall::LineTo, {x, y});
  DeviceContext* dc = LookUpDC(hdc);
  DrawingTools tools = ToolsOf(dc);
  if (tools.surface == nullptr) {
    return FALSE;
  }
  int x0 = dc->position.x;
  int y0 = dc->position.y;
  dc->position = {x, y};
  if (!tools.outline) {
    return TRUE;
  }
  const int dx = std::abs(x - x0);
  const int dy = -std::abs(y - y0);
  const int stepX = x0 < x ? 1 : -1;
  const int stepY = y0 < y ? 1 : -1;
  const int before = PenBefore(tools.penWidth);
  // A row or a column is one box: the pen's square at each of its points,
  // the end point left out, covers exactly that.
  if (y0 == y || x0 == x) {
    const int lastX = x0 == x ? x0 : x - stepX;
    const int lastY = y0 == y ? y0 : y - stepY;
    if (x0 == x && y0 == y) return TRUE;
    FillBox(*tools.surface, std::min(x0, lastX) - before, std::min(y0, lastY) - before,
            std::max(x0, lastX) - before + tools.penWidth, std::max(y0, lastY) - before + tools.penWidth,
            tools.penColor);
    return TRUE;
  }
  int error = dx + dy;
  while (x0 != x || y0 != y) {
    FillBox(*tools.surface, x0 - before, y0 - before, x0 - before + tools.penWidth,
            y0 - before + tools.penWidth, tools.penColor);
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x0 += stepX;
    }
    if (doubled <= dx) {
      error += dx;
      y0 += stepY;
    }
  }
  return TRUE;
}

// Takes its brush from the argument and leaves the DC's selected one alone. The rectangle is not
// normalised, so an inverted one paints nothing, and a null-style brush still returns 1.
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brushHandle) {
  if (rect != nullptr) {
    Allowed(GdiCall::FillRect, {rect->left, rect->top, rect->right, rect->bottom});
  } else {
    Allowed(GdiCall::FillRect, {});
  }
  DeviceContext* dc = LookUpDC(hdc);
  Surface* surface = TargetSurface(dc);
  const Brush* brush = LookUpAs<Brush>(brushHandle, GdiKind::Brush);
  if (surface == nullptr || rect == nullptr || brush == nullptr) {
    // A null brush handle merely fails; a non-null handle that names no brush is also counted as
    // misuse.
    if (brushHandle != nullptr && brush == nullptr) ++TheGdi().misuse;
    return 0;
  }
  if (brush->style == BS_SOLID) {
    FillBox(*surface, rect->left, rect->top, rect->right, rect->bottom,
            ResolveColor(dc, brush->color, surface->bitsPerPixel));
  }
  return 1;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
  Allowed(GdiCall::BitBlt, {x, y, width, height});
  DeviceContext* destDC = LookUpDC(dest);
  DeviceContext* sourceDC = LookUpDC(source);
  Surface* to = TargetSurface(destDC);
  Surface* from = TargetSurface(sourceDC);
  if (to == nullptr || from == nullptr || rop != SRCCOPY) {
    return FALSE;
  }
  to->StorePendingColumns();
  from->StorePendingColumns();
  // Clip the columns and rows to both surfaces, then copy row by row.
  const int firstColumn = std::max({0, -sourceX, -x});
  const int lastColumn = std::min({width, from->width - sourceX, to->width - x});
  const int firstRow = std::max({0, -sourceY, -y});
  const int lastRow = std::min({height, from->height - sourceY, to->height - y});
  const bool sameDepth = to->bitsPerPixel == from->bitsPerPixel;
  const bool sameOrder =
      to->order.redBlueSwapped == from->order.redBlueSwapped && to->order.opaque == from->order.opaque;
  for (int row = firstRow; row < lastRow; ++row) {
    const COLORREF* in = &from->At(sourceX + firstColumn, sourceY + row);
    COLORREF* out = &to->At(x + firstColumn, y + row);
    for (int column = firstColumn; column < lastColumn; ++column) {
      if (sameDepth && sameOrder) {
        *out++ = *in;
      } else {
        const COLORREF color = from->Unstored(*in);
        *out++ = to->Stored(sameDepth ? color : ResolveColor(destDC, color, to->bitsPerPixel));
      }
      ++in;
    }
    if (!to->approximate.empty()) {
      for (int column = firstColumn; column < lastColumn; ++column) {
        const bool marked =
            !from->approximate.empty() &&
            from->approximate[static_cast<std::size_t>(sourceY + row) * from->width + sourceX + column];
        to->approximate[static_cast<std::size_t>(y + row) * to->width + x + column] = marked;
      }
    }
  }
  return TRUE;
}
