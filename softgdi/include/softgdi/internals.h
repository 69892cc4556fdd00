// The software GDI's own state, for the code that builds on it: its drawing
// calls, and a desktop that gives windows a DC of their own and watches the
// calls. The program itself sees only <windows.h> and softgdi.h.
#ifndef SOFTGDI_INTERNALS_H
#define SOFTGDI_INTERNALS_H

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "softgdi/softgdi.h"

namespace softgdi {

// Where a surface's pixels live: the heap, or a block the caller lends for
// one allocation (see CreateCanvasDC), which is never freed here. A class
// of its own rather than a std::pmr::memory_resource, which the C++
// library of the WebAssembly build lacks.
class PixelMemory {
 public:
  void* Allocate(std::size_t bytes, std::size_t alignment);
  void Deallocate(void* block, std::size_t alignment);
  void Lend(void* block, std::size_t bytes) {
    lent_ = block;
    lentBytes_ = bytes;
  }
  bool Lends(const void* block) const { return lentInUse_ && block == lent_; }

 private:
  void* lent_ = nullptr;
  std::size_t lentBytes_ = 0;
  bool lentInUse_ = false;
};

// Gives a surface's pixels from its PixelMemory and leaves new pixels as
// the memory holds them, so that lent pixels are not written twice:
// Surface::Resize says what pixels start as.
template <typename T>
struct PixelAllocator {
  using value_type = T;
  explicit PixelAllocator(PixelMemory* from) : memory(from) {}
  template <typename U>
  explicit PixelAllocator(const PixelAllocator<U>& other) : memory(other.memory) {}
  T* allocate(std::size_t count) { return static_cast<T*>(memory->Allocate(count * sizeof(T), alignof(T))); }
  void deallocate(T* block, std::size_t /*count*/) { memory->Deallocate(block, alignof(T)); }
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
  bool operator==(const PixelAllocator& other) const { return memory == other.memory; }
  bool operator!=(const PixelAllocator& other) const { return memory != other.memory; }

  PixelMemory* memory;
};

// A block of pixels: a bitmap's or a window's client area. Colours are kept
// as the display shows them, already reduced to the surface's depth.
struct Surface {
  Surface() = default;
  // The pixels' allocators refer to the memory members, so a surface stays
  // where it was made.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  // How the pixels are kept; a colour drawn is stored through Stored, and
  // one read back, to be drawn elsewhere, through Unstored.
  PixelOrder order;
  COLORREF Stored(COLORREF color) const {
    color &= 0xFFFFFFU;
    if (order.redBlueSwapped) color = ((color & 0xFFU) << 16) | (color & 0xFF00U) | ((color >> 16) & 0xFFU);
    return color | order.opaque;
  }
  COLORREF Unstored(COLORREF pixel) const {
    pixel &= 0xFFFFFFU;
    if (order.redBlueSwapped) pixel = ((pixel & 0xFFU) << 16) | (pixel & 0xFF00U) | ((pixel >> 16) & 0xFFU);
    return pixel;
  }
  // Before the vectors, which they must outlive.
  PixelMemory memory;
  PixelMemory approximateMemory;
  std::vector<COLORREF, PixelAllocator<COLORREF>> pixels{PixelAllocator<COLORREF>(&memory)};
  // Empty unless the settings mark approximate pixels; see PixelView.
  std::vector<unsigned char, PixelAllocator<unsigned char>> approximate{
      PixelAllocator<unsigned char>(&approximateMemory)};

  // Columns drawn and not yet stored. A canvas of the drawing core's keeps
  // its tall, narrow boxes here (the lines of a line field, drawn one after
  // another) and stores them a row at a time, each row's in the order they
  // were drawn, so that its memory is written once in order rather than
  // once a column, a cache line at a time. Anything else that touches the
  // pixels stores them first.
  struct PendingColumn {
    int left;
    int top;
    int right;
    int bottom;
    COLORREF stored;
  };
  static constexpr std::size_t kMostPendingColumns = 4096;
  bool defersColumns = false;
  std::vector<PendingColumn> pendingColumns;
  void StorePendingColumns();
  // What storing them works with: the rows where the set of columns
  // changes, and the pixels one band of rows between two of them gets.
  struct BandPixel {
    int x;
    COLORREF stored;
  };
  std::vector<int> columnEdges;
  std::vector<BandPixel> bandPixels;

  // Black, as a new bitmap is, unless the pixels lie in lent memory, which
  // keeps what it holds until it is drawn over.
  void Resize(int newWidth, int newHeight);
  // Sets or clears the approximate mark over [left, right) x [top, bottom);
  // nothing where no pixel is marked, which is most pictures.
  void MarkApproximate(int left, int top, int right, int bottom, bool approximateValue) {
    if (!approximate.empty()) MarkApproximateRows(left, top, right, bottom, approximateValue);
  }
  void MarkApproximateRows(int left, int top, int right, int bottom, bool approximateValue);
  COLORREF& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class GdiKind { Pen, Brush, Bitmap, Palette, MemoryDC, WindowDC };

struct GdiObject {
  GdiKind kind;
  bool stock = false;
  int selections = 0;  // how many DCs hold it selected
  virtual ~GdiObject() = default;
};

struct Pen : GdiObject {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : GdiObject {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  bool classBackground = false;
};

struct Bitmap : GdiObject {
  Surface surface;
  HDC selectedInto = nullptr;
};

struct Palette : GdiObject {
  std::vector<PALETTEENTRY> entries;
};

struct DeviceContext : GdiObject {
  HWND window = nullptr;  // window DCs draw onto the window's surface
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ bitmap = nullptr;  // memory DCs only
  HPALETTE palette = nullptr;
  POINT position = {0, 0};
  int depth = 32;  // bits per pixel of the device the DC belongs to
};

// The calls a watcher is told of, in the order of their declarations in
// <windows.h>'s GDI part.
enum class GdiCall {
  CreateCompatibleDC,
  DeleteDC,
  CreateCompatibleBitmap,
  CreatePen,
  CreateSolidBrush,
  CreateBrushIndirect,
  SelectObject,
  DeleteObject,
  GetObjectA,
  GetDeviceCaps,
  CreatePalette,
  ResizePalette,
  SetPaletteEntries,
  SelectPalette,
  RealizePalette,
  Rectangle,
  MoveToEx,
  LineTo,
  FillRect,
  BitBlt,
  Ellipse,
  LoadBitmapA,
};

// What SelectPalette and RealizePalette tell a watcher of their DC.
enum DcKindArgument { kInvalidDC = 0, kMemoryDC = 1, kWindowDC = 2 };

// Where the GDI meets a desktop: the windows that window DCs draw on, and
// a look at every call. Without one, window DCs draw nowhere and every call
// runs.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Told of each call as it starts, with the arguments that tell it apart;
  // false makes the call fail as it does when the system is out of
  // resources.
  virtual bool Allow(GdiCall call, std::initializer_list<int> arguments) = 0;
  // The client area of a window, or null once it is gone.
  virtual Surface* WindowSurface(HWND window) = 0;
};

struct GdiState {
  Settings settings;
  Desktop* desktop = nullptr;
  std::map<std::uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::uintptr_t nextHandle = 0x10000;
  std::map<int, HGDIOBJ> stockObjects;
  int createdObjects = 0;
  int misuse = 0;
};

GdiState& TheGdi();
// Drops every object, as Windows does when a process ends, and makes the
// stock objects anew.
void DropAllObjects();
void AttachDesktop(Desktop* desktop);
// Asks the desktop, where there is one, whether the call may run.
bool Allowed(GdiCall call, std::initializer_list<int> arguments);

GdiObject* LookUp(HGDIOBJ handle);
template <typename T>
T* LookUpAs(HGDIOBJ handle, GdiKind kind) {
  GdiObject* object = LookUp(handle);
  return object != nullptr && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
DeviceContext* LookUpDC(HDC hdc);
HGDIOBJ AddGdiObject(std::unique_ptr<GdiObject> object);
void RemoveGdiObject(HGDIOBJ handle);
// A DC that draws on a window's client area, and its end.
HDC CreateWindowDC(HWND hwnd);
void ReleaseWindowDC(HDC hdc);
Surface* TargetSurface(DeviceContext* dc);
COLORREF ResolveColor(DeviceContext* dc, COLORREF color, int bitsPerPixel);

// The module's resources, read from the configured resource script.
UINT ResourceId(LPCSTR name);
bool IsIntResource(LPCSTR name);
bool LoadResourceString(UINT id, std::string& text);
bool HasIcon(UINT id);
bool LoadResourceBitmap(UINT id, Surface& surface);

}  // namespace softgdi

#endif
