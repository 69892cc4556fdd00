// The GDI's state, one for each thread that draws, and the memory of its
// surfaces.
#include <algorithm>

#include "softgdi/internals.h"

namespace softgdi {

void AddStockObjects(GdiState& gdi);

namespace {

// Where a Windows exe's image lies by default.
const std::uintptr_t kModuleBase = 0x400000;

GdiState StockedState() {
  GdiState gdi;
  AddStockObjects(gdi);
  return gdi;
}

}  // namespace

// Made at a thread's first use, with the stock objects there before any
// call. Each thread has its own objects, handles and settings, as each
// Windows process has its own: pictures drawn on several threads at once
// share nothing but the code.
GdiState& TheGdi() {
  thread_local GdiState state = StockedState();
  return state;
}

void DropAllObjects() {
  GdiState& gdi = TheGdi();
  gdi.objects.clear();
  gdi.stockObjects.clear();
  gdi.nextHandle = 0x10000;
  gdi.createdObjects = 0;
  gdi.misuse = 0;
  AddStockObjects(gdi);
}

void AttachDesktop(Desktop* desktop) {
  TheGdi().desktop = desktop;
}

bool Allowed(GdiCall call, std::initializer_list<int> arguments) {
  Desktop* desktop = TheGdi().desktop;
  return desktop == nullptr || desktop->Allow(call, arguments);
}

void Configure(const Settings& settings) {
  TheGdi().settings = settings;
}

const Settings& CurrentSettings() {
  return TheGdi().settings;
}

HINSTANCE ModuleInstance() {
  return reinterpret_cast<HINSTANCE>(kModuleBase);
}

void* PixelMemory::Allocate(std::size_t bytes, std::size_t alignment) {
  if (lent_ != nullptr && !lentInUse_ && bytes <= lentBytes_) {
    lentInUse_ = true;
    return lent_;
  }
  // The lent block holds one picture; a surface resized beyond it, or
  // while it is in use, gets heap memory as any other.
  return ::operator new(bytes, std::align_val_t(alignment));
}

void PixelMemory::Deallocate(void* block, std::size_t alignment) {
  if (block == lent_ && lentInUse_) {
    lentInUse_ = false;
    return;
  }
  ::operator delete(block, std::align_val_t(alignment));
}

namespace {

// Past this many rows where the set of columns changes, listing each band's
// pixels costs more than it saves, and each row looks at every column.
constexpr std::size_t kMostColumnEdges = 64;

}  // namespace

void Surface::StorePendingColumns() {
  if (pendingColumns.empty()) return;
  columnEdges.clear();
  for (const PendingColumn& column : pendingColumns) {
    columnEdges.push_back(column.top);
    columnEdges.push_back(column.bottom);
  }
  std::sort(columnEdges.begin(), columnEdges.end());
  columnEdges.erase(std::unique(columnEdges.begin(), columnEdges.end()), columnEdges.end());
  if (columnEdges.size() > kMostColumnEdges) {
    for (int y = columnEdges.front(); y < columnEdges.back(); ++y) {
      COLORREF* row = &At(0, y);
      for (const PendingColumn& column : pendingColumns) {
        if (y < column.top || y >= column.bottom) continue;
        for (int x = column.left; x < column.right; ++x) row[x] = column.stored;
      }
    }
    pendingColumns.clear();
    return;
  }
  // Between two neighbouring edges every row has the same columns: their
  // pixels are listed once, in the order the columns were drawn (a later
  // one over an earlier where they meet), and each row of the band gets
  // them, with nothing to look at but the list.
  for (std::size_t band = 0; band + 1 < columnEdges.size(); ++band) {
    const int top = columnEdges[band];
    const int bottom = columnEdges[band + 1];
    bandPixels.clear();
    for (const PendingColumn& column : pendingColumns) {
      if (column.top > top || column.bottom < bottom) continue;
      for (int x = column.left; x < column.right; ++x) bandPixels.push_back({x, column.stored});
    }
    for (int y = top; y < bottom; ++y) {
      COLORREF* row = &At(0, y);
      for (const BandPixel& pixel : bandPixels) row[pixel.x] = pixel.stored;
    }
  }
  pendingColumns.clear();
}

void Surface::Resize(int newWidth, int newHeight) {
  pendingColumns.clear();
  width = newWidth > 0 ? newWidth : 0;
  height = newHeight > 0 ? newHeight : 0;
  pixels.clear();
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (!memory.Lends(pixels.data())) std::fill(pixels.begin(), pixels.end(), Stored(RGB(0, 0, 0)));
  approximate.clear();
  if (TheGdi().settings.markApproximatePixels) approximate.assign(pixels.size(), 0);
}

void Surface::MarkApproximateRows(int left, int top, int right, int bottom, bool approximateValue) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  for (int y = top; y < bottom && left < right; ++y) {
    std::fill_n(&approximate[static_cast<std::size_t>(y) * width + left], right - left, approximateValue);
  }
}

}  // namespace softgdi
