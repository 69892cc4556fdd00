// GDI objects: handles, creation, selection, deletion and accounting.
#include <algorithm>
#include <cstring>

#include "softgdi/internals.h"

namespace softgdi {

namespace {

// Handle values are never reused, so a stale handle is always caught.
HGDIOBJ NextHandle(GdiState& gdi) {
  // The counter only moves up, even when an object is deleted. Stock and ordinary objects draw
  // from it alike, so no two share a handle.
  gdi.nextHandle += 8;
  return reinterpret_cast<HGDIOBJ>(gdi.nextHandle);
}

// The object is handed to the table before its caller fills it in. The raw pointer stays good
// because the move changes only the owner, and it lasts until RemoveGdiObject erases the handle.
template <typename T>
T* NewObject(GdiKind kind, HGDIOBJ* handle) {
  auto object = std::make_unique<T>();
  object->kind = kind;
  T* raw = object.get();
  *handle = AddGdiObject(std::move(object));
  return raw;
}

// This goes round AddGdiObject so that stock objects are not counted in createdObjects. The stock
// flag makes DeleteObject leave them alone and the palette calls refuse to change them.
void AddStock(GdiState& gdi, int index, std::unique_ptr<GdiObject> object) {
  object->stock = true;
  HGDIOBJ handle = NextHandle(gdi);
  gdi.objects[reinterpret_cast<std::uintptr_t>(handle)] = std::move(object);
  gdi.stockObjects[index] = handle;
}

std::unique_ptr<GdiObject> StockPen(int style, COLORREF color) {
  auto pen = std::make_unique<Pen>();
  pen->kind = GdiKind::Pen;
  pen->style = style;
  pen->color = color;
  return pen;
}

std::unique_ptr<GdiObject> StockBrush(UINT style, COLORREF color) {
  auto brush = std::make_unique<Brush>();
  brush->kind = GdiKind::Brush;
  brush->style = style;
  brush->color = color;
  return brush;
}

// The stock bitmap of a new memory DC: one monochrome pixel.
const int kStockBitmap = 1000;

// Expects a result of LookUpDC, which is null or one of the two DC kinds; that is why everything
// but a window DC can be called a memory DC.
int DcKindOf(const DeviceContext* dc) {
  if (dc == nullptr) return kInvalidDC;
  return dc->kind == GdiKind::WindowDC ? kWindowDC : kMemoryDC;
}

// Moves one selection count from the slot's old object to the new one. DeleteObject relies on
// these counts, so each change of a DC's slot has to pass through here. Selecting the object
// already in the slot takes one off and puts it back, and nullptr just empties the slot.
void Select(HGDIOBJ& slot, HGDIOBJ handle) {
  if (GdiObject* previous = LookUp(slot)) {
    --previous->selections;
  }
  slot = handle;
  if (GdiObject* next = LookUp(handle)) {
    ++next->selections;
  }
}

std::unique_ptr<DeviceContext> NewDC(GdiKind kind) {
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = kind;
  return dc;
}

// The DC goes into the table first and is then given its default objects, so the stock objects
// must exist by now. `raw` still points at it after the move, as only the ownership has changed.
HDC AddDC(std::unique_ptr<DeviceContext> dc, bool memory) {
  DeviceContext* raw = dc.get();
  HDC handle = static_cast<HDC>(AddGdiObject(std::move(dc)));
  Select(raw->pen, GetStockObject(BLACK_PEN));
  Select(raw->brush, GetStockObject(WHITE_BRUSH));
  // Select needs an HGDIOBJ reference, which an HPALETTE member cannot bind to, so the palette
  // goes through a local and is written back.
  HGDIOBJ palette = raw->palette;
  Select(palette, GetStockObject(DEFAULT_PALETTE));
  raw->palette = static_cast<HPALETTE>(palette);
  if (memory) {
    // Every new memory DC shares this one bitmap. It is therefore only counted, without setting
    // selectedInto, which would tie it to a single DC.
    Select(raw->bitmap, TheGdi().stockObjects[kStockBitmap]);
  }
  return handle;
}

// Has to run before a DC is erased. Otherwise its objects would keep a raised selection count and
// DeleteObject would refuse them from then on.
void ReleaseSelections(DeviceContext* dc) {
  Select(dc->pen, nullptr);
  Select(dc->brush, nullptr);
  HGDIOBJ palette = dc->palette;
  Select(palette, nullptr);
  dc->palette = nullptr;
  // Done while dc->bitmap still holds the handle; the Select below clears it. A bitmap left
  // pointing at a dead DC could not be selected into another one.
  if (Bitmap* bitmap = LookUpAs<Bitmap>(dc->bitmap, GdiKind::Bitmap)) {
    bitmap->selectedInto = nullptr;
  }
  Select(dc->bitmap, nullptr);
}

}  // namespace

// Must run before the first DC is made, since AddDC takes its default pen, brush, palette and
// bitmap from here.
void AddStockObjects(GdiState& gdi) {
  AddStock(gdi, WHITE_BRUSH, StockBrush(BS_SOLID, RGB(255, 255, 255)));
  AddStock(gdi, BLACK_BRUSH, StockBrush(BS_SOLID, RGB(0, 0, 0)));
  AddStock(gdi, NULL_BRUSH, StockBrush(BS_NULL, 0));
  AddStock(gdi, WHITE_PEN, StockPen(PS_SOLID, RGB(255, 255, 255)));
  AddStock(gdi, BLACK_PEN, StockPen(PS_SOLID, RGB(0, 0, 0)));
  AddStock(gdi, NULL_PEN, StockPen(PS_NULL, 0));
  auto palette = std::make_unique<Palette>();
  palette->kind = GdiKind::Palette;
  AddStock(gdi, DEFAULT_PALETTE, std::move(palette));
  // The stock bitmap of a new memory DC: one monochrome pixel, never marked.
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->kind = GdiKind::Bitmap;
  bitmap->surface.bitsPerPixel = 1;
  bitmap->surface.width = 1;
  bitmap->surface.height = 1;
  bitmap->surface.pixels.assign(1, RGB(0, 0, 0));
  AddStock(gdi, kStockBitmap, std::move(bitmap));
}

// The returned pointer is borrowed from the table and dies when the handle is removed. Unknown and
// deleted handles give nullptr.
GdiObject* LookUp(HGDIOBJ handle) {
  GdiState& gdi = TheGdi();
  auto found = gdi.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return found != gdi.objects.end() ? found->second.get() : nullptr;
}

// A null handle gives nullptr quietly, while a stale handle or one of another kind also counts as
// misuse. The kind check is what makes the downcast valid.
DeviceContext* LookUpDC(HDC hdc) {
  GdiObject* object = LookUp(hdc);
  if (object == nullptr || (object->kind != GdiKind::MemoryDC && object->kind != GdiKind::WindowDC)) {
    if (hdc != nullptr) {
      ++TheGdi().misuse;
    }
    return nullptr;
  }
  return static_cast<DeviceContext*>(object);
}

// The table takes ownership here, and createdObjects goes up for DCs as well as for pens, brushes,
// bitmaps and palettes.
HGDIOBJ AddGdiObject(std::unique_ptr<GdiObject> object) {
  GdiState& gdi = TheGdi();
  HGDIOBJ handle = NextHandle(gdi);
  gdi.objects[reinterpret_cast<std::uintptr_t>(handle)] = std::move(object);
  ++gdi.createdObjects;
  return handle;
}

// Destroys the object without looking at its selections or stock flag; those checks are up to the
// caller.
void RemoveGdiObject(HGDIOBJ handle) {
  TheGdi().objects.erase(reinterpret_cast<std::uintptr_t>(handle));
}

HDC CreateWindowDC(HWND hwnd) {
  auto dc = NewDC(GdiKind::WindowDC);
  dc->window = hwnd;
  Desktop* desktop = TheGdi().desktop;
  const Surface* window = desktop != nullptr ? desktop->WindowSurface(hwnd) : nullptr;
  // The depth is fixed when the DC is made: the window's own if it has a surface, otherwise the
  // configured one.
  dc->depth = window != nullptr ? window->bitsPerPixel : TheGdi().settings.bitsPerPixel;
  return AddDC(std::move(dc), false);
}

// DeleteDC accepts memory DCs only, so a window DC is given back through this function.
void ReleaseWindowDC(HDC hdc) {
  if (DeviceContext* dc = LookUpDC(hdc)) {
    ReleaseSelections(dc);
    RemoveGdiObject(hdc);
  }
}

// Makes a memory DC with its own bitmap already selected, drawing into the caller's buffers where
// they are given. The DC is the only record of the bitmap's handle, which DeleteCanvasDC reads
// back from it.
HDC CreateCanvasDC(int width, int height, COLORREF* pixels, unsigned char* approximate, PixelOrder order,
                   bool columnsLater) {
  // The pixels first: should they not fit, nothing has been made.
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->kind = GdiKind::Bitmap;
  bitmap->surface.bitsPerPixel = TheGdi().settings.bitsPerPixel;
  bitmap->surface.order = order;
  bitmap->surface.defersColumns = columnsLater;
  if (columnsLater) bitmap->surface.pendingColumns.reserve(Surface::kMostPendingColumns);
  // Negative sides count as zero, as the cast would otherwise turn them into enormous sizes. The
  // buffers must hold this many pixels, and one byte per pixel for the approximate marks.
  const std::size_t count =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  // The buffers have to be lent before Resize, which is where the surface gets its storage.
  if (pixels != nullptr) bitmap->surface.memory.Lend(pixels, sizeof(COLORREF) * count);
  if (approximate != nullptr) bitmap->surface.approximateMemory.Lend(approximate, count);
  bitmap->surface.Resize(width, height);
  HDC hdc = CreateCompatibleDC(nullptr);
  // The bitmap is not in the table yet, so on this return its unique_ptr frees it.
  if (hdc == nullptr) {
    return nullptr;
  }
  SelectObject(hdc, AddGdiObject(std::move(bitmap)));
  return hdc;
}

void DeleteCanvasDC(HDC hdc) {
  DeviceContext* dc = LookUpDC(hdc);
  if (dc == nullptr) {
    return;
  }
  // The order matters: the handle is read while the DC still exists, and DeleteDC then drops the
  // selection that would make DeleteObject refuse. It deletes whichever bitmap is selected at this
  // moment, so the canvas bitmap must still be in place.
  HGDIOBJ bitmap = dc->bitmap;
  DeleteDC(hdc);
  DeleteObject(bitmap);
}

PixelView CanvasPixels(HDC hdc) {
  const DeviceContext* dc = LookUpDC(hdc);
  Bitmap* bitmap = dc != nullptr ? LookUpAs<Bitmap>(dc->bitmap, GdiKind::Bitmap) : nullptr;
  if (bitmap == nullptr) {
    return PixelView();
  }
  Surface& surface = bitmap->surface;
  // Columns still waiting are written out first, or the view would show pixels from before them.
  // The view points into the surface's own storage and must not outlive the bitmap.
  surface.StorePendingColumns();
  return {surface.width, surface.height, surface.pixels.data(),
          surface.approximate.empty() ? nullptr : surface.approximate.data()};
}

}  // namespace softgdi

using namespace softgdi;

HGDIOBJ WINAPI GetStockObject(int index) {
  const std::map<int, HGDIOBJ>& stock = TheGdi().stockObjects;
  auto found = stock.find(index);
  return found != stock.end() ? found->second : nullptr;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  if (!Allowed(GdiCall::CreateCompatibleDC, {})) {
    return nullptr;
  }
  auto dc = NewDC(GdiKind::MemoryDC);
  const DeviceContext* source = hdc != nullptr ? LookUpDC(hdc) : nullptr;
  // Without a usable source DC the configured depth is taken.
  dc->depth = source != nullptr ? source->depth : TheGdi().settings.bitsPerPixel;
  return AddDC(std::move(dc), true);
}

// A window DC is refused with FALSE. The selected objects are released but not deleted; they stay
// with whoever made them.
BOOL WINAPI DeleteDC(HDC hdc) {
  Allowed(GdiCall::DeleteDC, {});
  DeviceContext* dc = LookUpDC(hdc);
  if (dc == nullptr || dc->kind != GdiKind::MemoryDC) {
    return FALSE;
  }
  ReleaseSelections(dc);
  RemoveGdiObject(hdc);
  return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
  const bool allowed = Allowed(GdiCall::CreateCompatibleBitmap, {width, height});
  DeviceContext* dc = LookUpDC(hdc);
  if (!allowed || dc == nullptr || width < 0 || height < 0) {
    return nullptr;
  }
  int depth = dc->depth;
  if (dc->kind == GdiKind::MemoryDC) {
    // For a memory DC the selected bitmap decides, not the DC's own depth: a fresh one holds the
    // monochrome stock bitmap, so it yields a 1-bit bitmap. The lookup needs no null check because
    // a memory DC always has a bitmap selected, and DeleteObject refuses selected ones.
    depth = LookUpAs<Bitmap>(dc->bitmap, GdiKind::Bitmap)->surface.bitsPerPixel;
  }
  // A bitmap is limited to what one allocation of 32-bit pixels can address.
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  // The product is taken in 64 bits, where two int sides times four still fit. 32768 x 32768 gives
  // exactly 2^32 bytes and passes; one more column is refused.
  if (bytes > (std::uint64_t{1} << 32)) {
    return nullptr;
  }
  HGDIOBJ handle = nullptr;
  Bitmap* bitmap = NewObject<Bitmap>(GdiKind::Bitmap, &handle);
  bitmap->surface.bitsPerPixel = depth;
  // If either side is zero the bitmap becomes 1 x 1, so 0 x 50 does not keep its height.
  bitmap->surface.Resize(width == 0 || height == 0 ? 1 : width, width == 0 || height == 0 ? 1 : height);
  return static_cast<HBITMAP>(handle);
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  if (!Allowed(GdiCall::CreatePen, {width, static_cast<int>(color)})) return nullptr;
  HGDIOBJ handle = nullptr;
  Pen* pen = NewObject<Pen>(GdiKind::Pen, &handle);
  pen->style = style;
  // Widths of zero and below become one pixel, so 0 and -3 both give 1.
  pen->width = width < 1 ? 1 : width;
  pen->color = color;
  return static_cast<HPEN>(handle);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  if (!Allowed(GdiCall::CreateSolidBrush, {static_cast<int>(color)})) return nullptr;
  HGDIOBJ handle = nullptr;
  Brush* brush = NewObject<Brush>(GdiKind::Brush, &handle);
  brush->style = BS_SOLID;
  brush->color = color;
  return static_cast<HBRUSH>(handle);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* logBrush) {
  if (!Allowed(GdiCall::CreateBrushIndirect, {}) || logBrush == nullptr ||
      (logBrush->lbStyle != BS_SOLID && logBrush->lbStyle != BS_NULL)) {
    return nullptr;
  }
  HGDIOBJ handle = nullptr;
  Brush* brush = NewObject<Brush>(GdiKind::Brush, &handle);
  brush->style = logBrush->lbStyle;
  brush->color = logBrush->lbColor;
  return static_cast<HBRUSH>(handle);
}

// The object's kind picks the slot, and the handle it held is returned so that the caller can put
// it back. Palettes end in the default case, as they are selected with SelectPalette.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ handle) {
  Allowed(GdiCall::SelectObject, {});
  DeviceContext* dc = LookUpDC(hdc);
  GdiObject* object = LookUp(handle);
  if (dc == nullptr || object == nullptr) {
    ++TheGdi().misuse;
    return nullptr;
  }
  HGDIOBJ previous = nullptr;
  switch (object->kind) {
    case GdiKind::Pen:
      previous = dc->pen;
      Select(dc->pen, handle);
      return previous;
    case GdiKind::Brush:
      previous = dc->brush;
      Select(dc->brush, handle);
      return previous;
    case GdiKind::Bitmap: {
      Bitmap* bitmap = static_cast<Bitmap*>(object);
      // A bitmap can be in one memory DC at a time. Choosing it again for the DC that already
      // holds it is allowed.
      if (dc->kind != GdiKind::MemoryDC || (bitmap->selectedInto != nullptr && bitmap->selectedInto != hdc)) {
        return nullptr;
      }
      previous = dc->bitmap;
      // The old bitmap is let go before the new one is claimed. When both are the same bitmap, the
      // reverse order would leave it without its DC.
      if (Bitmap* old = LookUpAs<Bitmap>(previous, GdiKind::Bitmap)) {
        old->selectedInto = nullptr;
      }
      Select(dc->bitmap, handle);
      bitmap->selectedInto = hdc;
      return previous;
    }
    default:
      ++TheGdi().misuse;
      return nullptr;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ handle) {
  Allowed(GdiCall::DeleteObject, {});
  GdiObject* object = LookUp(handle);
  if (object == nullptr || object->kind == GdiKind::MemoryDC || object->kind == GdiKind::WindowDC) {
    ++TheGdi().misuse;
    return FALSE;
  }
  // Tested before the selections, since stock objects are normally selected somewhere and deleting
  // one is a harmless success, not misuse.
  if (object->stock) {
    return TRUE;
  }
  if (object->selections > 0) {
    ++TheGdi().misuse;
    return FALSE;
  }
  RemoveGdiObject(handle);
  return TRUE;
}

int WINAPI GetObjectA(HANDLE handle, int size, LPVOID buffer) {
  Allowed(GdiCall::GetObjectA, {});
  Bitmap* bitmap = LookUpAs<Bitmap>(handle, GdiKind::Bitmap);
  if (bitmap == nullptr || buffer == nullptr || size < static_cast<int>(sizeof(BITMAP))) {
    return 0;
  }
  BITMAP info = {};
  info.bmType = 0;
  info.bmWidth = bitmap->surface.width;
  info.bmHeight = bitmap->surface.height;
  info.bmBitsPixel = static_cast<WORD>(bitmap->surface.bitsPerPixel);
  info.bmPlanes = 1;
  // Rows are rounded up to whole 16-bit words: 3 pixels of 24 bits are 72 bits, (72 + 15) / 16 = 5
  // words, so 10 bytes.
  info.bmWidthBytes = ((info.bmWidth * info.bmBitsPixel + 15) / 16) * 2;
  std::memcpy(buffer, &info, sizeof(info));
  return sizeof(BITMAP);
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  Allowed(GdiCall::GetDeviceCaps, {});
  if (LookUpDC(hdc) == nullptr) {
    return 0;
  }
  switch (index) {
    case BITSPIXEL:
      return LookUpDC(hdc)->depth;
    case PLANES:
      return 1;
    default:
      return 0;
  }
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* logPalette) {
  if (!Allowed(GdiCall::CreatePalette, {}) || logPalette == nullptr || logPalette->palNumEntries == 0 ||
      logPalette->palVersion != 0x300) {
    return nullptr;
  }
  HGDIOBJ handle = nullptr;
  Palette* palette = NewObject<Palette>(GdiKind::Palette, &handle);
  // The entries are copied, so the caller may free its LOGPALETTE afterwards.
  palette->entries.assign(logPalette->palPalEntry, logPalette->palPalEntry + logPalette->palNumEntries);
  return static_cast<HPALETTE>(handle);
}

BOOL WINAPI ResizePalette(HPALETTE handle, UINT entries) {
  Allowed(GdiCall::ResizePalette, {static_cast<int>(entries)});
  Palette* palette = LookUpAs<Palette>(handle, GdiKind::Palette);
  if (palette == nullptr || palette->stock || entries == 0 || entries > 1024) {
    return FALSE;
  }
  // Growing adds black entries at the end and shrinking drops the last ones; those that remain
  // keep their index.
  palette->entries.resize(entries, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

UINT WINAPI SetPaletteEntries(HPALETTE handle, UINT start, UINT count, const PALETTEENTRY* entries) {
  Allowed(GdiCall::SetPaletteEntries, {static_cast<int>(start), static_cast<int>(count)});
  Palette* palette = LookUpAs<Palette>(handle, GdiKind::Palette);
  if (palette == nullptr || palette->stock || entries == nullptr || start >= palette->entries.size()) {
    return 0;
  }
  // The check on `start` above keeps this subtraction from wrapping. With 16 entries, start 10 and
  // count 20, only 6 are set and 6 is returned.
  const UINT set = std::min<UINT>(count, static_cast<UINT>(palette->entries.size()) - start);
  std::copy(entries, entries + set, palette->entries.begin() + start);
  return set;
}

UINT WINAPI GetPaletteEntries(HPALETTE handle, UINT start, UINT count, LPPALETTEENTRY entries) {
  Palette* palette = LookUpAs<Palette>(handle, GdiKind::Palette);
  if (palette == nullptr || start >= palette->entries.size()) {
    return 0;
  }
  const UINT got = std::min<UINT>(count, static_cast<UINT>(palette->entries.size()) - start);
  // Without a buffer nothing is copied, but the number that would have been is still returned.
  if (entries != nullptr) {
    std::copy(palette->entries.begin() + start, palette->entries.begin() + start + got, entries);
  }
  return got;
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground) {
  DeviceContext* dc = LookUpDC(hdc);
  // The DC is looked up first because its kind is part of what Allowed is told; `forceBackground`
  // is used for nothing else here.
  Allowed(GdiCall::SelectPalette, {DcKindOf(dc), forceBackground ? 1 : 0});
  if (dc == nullptr || LookUpAs<Palette>(palette, GdiKind::Palette) == nullptr) {
    ++TheGdi().misuse;
    return nullptr;
  }
  HGDIOBJ previous = dc->palette;
  HGDIOBJ slot = dc->palette;
  Select(slot, palette);
  dc->palette = static_cast<HPALETTE>(slot);
  return static_cast<HPALETTE>(previous);
}

UINT WINAPI RealizePalette(HDC hdc) {
  DeviceContext* dc = LookUpDC(hdc);
  Allowed(GdiCall::RealizePalette, {DcKindOf(dc)});
  if (dc == nullptr) {
    // The failure value is all ones, as zero can be an ordinary count for a palette without
    // entries.
    return static_cast<UINT>(-1);
  }
  Palette* palette = LookUpAs<Palette>(dc->palette, GdiKind::Palette);
  return palette != nullptr ? static_cast<UINT>(palette->entries.size()) : 0;
}
