// Internal state of the simulated machine and process.
#ifndef HOSTWIN32_STATE_H
#define HOSTWIN32_STATE_H

#include <windows.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <thread>
#include <vector>

#include "hostwin32/simulation.h"

namespace hostwin32 {

// Where a surface's pixels live: the heap, or a block the caller lends for
// one allocation (see CreateTestCanvas), which is never freed here.
class PixelMemory : public std::pmr::memory_resource {
 public:
  void Lend(void* block, std::size_t bytes) {
    lent_ = block;
    lentBytes_ = bytes;
  }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  void* lent_ = nullptr;
  std::size_t lentBytes_ = 0;
  bool lentInUse_ = false;
};

// A block of pixels: a bitmap's or a window's client area. Colours are kept
// as the display shows them, already reduced to the surface's depth.
struct Surface {
  Surface() = default;
  // The pixels' allocator refers to `memory`, so a surface stays where it
  // was made.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  // Before `pixels`, which it must outlive.
  PixelMemory memory;
  std::pmr::vector<COLORREF> pixels{&memory};
  // Empty unless the machine marks approximate pixels; see Image.
  std::vector<unsigned char> approximate;

  void Resize(int newWidth, int newHeight);
  // Sets or clears the approximate mark over [left, right) x [top, bottom).
  void MarkApproximate(int left, int top, int right, int bottom, bool approximateValue);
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

struct WindowClass {
  std::string name;
  WNDCLASSEXA info;
};

struct Window {
  HWND handle = nullptr;
  std::string className;
  std::string title;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect = {0, 0, 0, 0};
  bool visible = false;
  bool maximized = false;
  bool destroying = false;
  bool needsPaint = false;
  bool needsErase = false;
  LONG_PTR userData = 0;
  std::thread::id thread;
  Surface surface;
};

struct MessageQueue {
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
};

struct KernelMutex {
  int references = 0;
};

struct Machine {
  MachineConfig config;
  std::map<std::string, KernelMutex> mutexes;
};

struct Process {
  std::map<std::uintptr_t, std::unique_ptr<GdiObject>> gdiObjects;
  std::uintptr_t nextGdiHandle = 0x10000;
  std::map<int, HGDIOBJ> stockObjects;
  int createdGdiObjects = 0;
  int gdiMisuse = 0;

  std::map<std::string, WindowClass> classes;  // keyed by upper-case name
  std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::uintptr_t nextWindowHandle = 0x20000;

  std::map<std::thread::id, MessageQueue> queues;
  std::deque<InputEvent> input;
  bool loopStarved = false;
  int undeliveredInput = 0;

  std::map<std::uintptr_t, std::string> kernelHandles;  // handle -> mutex name
  std::uintptr_t nextKernelHandle = 0x30000;
  DWORD lastError = 0;

  std::map<Api, int> callCounts;
  std::map<Api, std::vector<int>> failingCalls;
  std::map<Api, bool> failEvery;

  std::vector<std::string> callLog;
};

Machine& TheMachine();
Process& TheProcess();

void Log(const std::string& entry);
// "Name 1 2 3 4", for the call log.
std::string LogLine(const char* name, std::initializer_list<int> arguments);
// A colour as eight hex digits, flags included: "020000FF".
std::string ColorText(COLORREF color);
// Counts the call and tells whether an injected fault makes it fail.
bool InjectedFailure(Api api);
// Drops the record of live allocations, when a process ends.
void ForgetLiveAllocations();

// GDI internals shared by the drawing code and the window manager.
GdiObject* LookUp(HGDIOBJ handle);
template <typename T>
T* LookUpAs(HGDIOBJ handle, GdiKind kind) {
  GdiObject* object = LookUp(handle);
  return object != nullptr && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
DeviceContext* LookUpDC(HDC hdc);
HGDIOBJ AddGdiObject(std::unique_ptr<GdiObject> object);
void RemoveGdiObject(HGDIOBJ handle);
HDC CreateWindowDC(HWND hwnd);
void ReleaseWindowDC(HDC hdc);
Surface* TargetSurface(DeviceContext* dc);
COLORREF ResolveColor(DeviceContext* dc, COLORREF color, int bitsPerPixel);
void ResetStockObjects();

Window* LookUpWindow(HWND hwnd);
const RECT* MonitorContaining(int x, int y);
// The colour depth of the monitor that holds the point, else the display's.
int DepthAt(int x, int y);

// The resources of the module, read from the configured resource script.
bool LoadResourceString(UINT id, std::string& text);
bool HasIcon(UINT id);
bool LoadResourceBitmap(UINT id, Surface& surface);

}  // namespace hostwin32

#endif
