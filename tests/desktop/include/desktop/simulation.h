// The simulated desktop that the tests run the Windows program on, over the
// software GDI: monitors and colour depth, the reported OS version, windows
// and messages, scripted input, named mutexes, fault injection, the call log,
// and the accounting of GDI objects, kernel handles and allocations. Tests
// only: no shipped program links it.
//
// It is single-threaded apart from message queues, which are kept per
// thread as Win32 keeps them.
#ifndef DESKTOP_SIMULATION_H
#define DESKTOP_SIMULATION_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "softgdi/softgdi.h"

namespace desktop {

struct MachineConfig {
  // Monitor rectangles in virtual-screen coordinates, in enumeration order.
  std::vector<RECT> monitors = {{0, 0, 1920, 1080}};
  // Index of the primary monitor in `monitors`; it must lie at (0, 0).
  int primary = 0;
  int bitsPerPixel = 32;
  // The depth of each monitor, in the order of `monitors`, where they differ;
  // empty means every monitor has `bitsPerPixel`.
  std::vector<int> monitorBitsPerPixel;
  DWORD majorVersion = 10;
  DWORD minorVersion = 0;
  bool versionQueryFails = false;
  // Windows 95 and NT 4.0 have no EnumDisplayMonitors or GetMonitorInfoA.
  bool hasMonitorApi = true;
  // Keep track of the pixels whose exact value is the platform's choice:
  // see Image::approximate.
  bool markApproximatePixels = false;
  // The resource script (.rc) that the module's strings, icons and bitmaps
  // come from, read as a resource compiler reads it. Empty: the module has
  // no resources.
  std::string resourceScript;
  // When not empty, the resource script and every file it names are read
  // from here, by the path they would have on the disk, and never from the
  // disk: the resources a program carries inside itself.
  std::map<std::string, std::string> resourceFiles;
};

// Resets the whole machine, and starts a new process on it.
void StartMachine(const MachineConfig& config);
// Ends the current process the way Windows does at exit: its windows,
// classes, GDI objects and kernel handles go away without any message. A
// new process then starts on the same machine, whose named mutexes survive.
void StartNewProcess();

// ---- named kernel objects held by other processes ----
void HoldMutexInOtherProcess(const std::string& name);
int OpenKernelHandles();  // of the current process

// ---- scripted input, delivered when a message loop finds its queue empty ----
enum class InputKind { Key, LeftClick, Close, Repaint, Call };
struct InputEvent {
  InputKind kind;
  int monitor;                 // the target is the window covering this monitor
  WPARAM key;                  // for Key
  std::function<void()> call;  // for Call: runs inside the message loop
};
InputEvent PressKey(int monitor, WPARAM key);
InputEvent ClickLeft(int monitor);
InputEvent CloseWithAltF4(int monitor);
InputEvent Repaint(int monitor);
InputEvent RunDuringLoop(std::function<void()> call);
void QueueInput(const std::vector<InputEvent>& events);
// What a mode change, a turn or a monitor plugged in or out does: the
// machine's monitors and depth become these, and every top-level window of
// the process is sent WM_DISPLAYCHANGE, as Windows sends it, in creation
// order. The windows stay where they were; placing them is the program's
// business.
void ChangeDisplays(const std::vector<RECT>& monitors, int primary, int bitsPerPixel);
InputEvent ChangeDisplaysDuringLoop(std::vector<RECT> monitors, int primary = 0, int bitsPerPixel = 32);
// The exit code GetMessageA reports when its queue is empty and no scripted
// input is left, since a simulated loop cannot wait for the user.
const int kStarvedLoopExitCode = 0x5EED;
bool LoopStarved();
int UndeliveredInput();

// ---- fault injection ----
// The calls whose failure the program must survive. NothrowNew is every
// allocation by new (std::nothrow), the only way the program allocates: on
// Windows it answers null when the process heap is exhausted.
enum class Api {
  CreateMutexA,
  CreateWindowExA,
  CreateCompatibleDC,
  CreateCompatibleBitmap,
  CreatePalette,
  LoadBitmapA,
  GetMonitorInfoA,
  CreatePen,
  CreateSolidBrush,
  CreateBrushIndirect,
  NothrowNew,
};
const Api kInjectableApis[] = {Api::CreateMutexA,           Api::CreateWindowExA, Api::CreateCompatibleDC,
                               Api::CreateCompatibleBitmap, Api::CreatePalette,   Api::LoadBitmapA,
                               Api::GetMonitorInfoA,        Api::CreatePen,       Api::CreateSolidBrush,
                               Api::CreateBrushIndirect,    Api::NothrowNew};
const char* ApiName(Api api);
// Makes the nth call (counting from 1 within the current process) fail.
void FailCall(Api api, int nth);
void FailEveryCall(Api api);
int CallCount(Api api);
// Blocks that new (std::nothrow) gave in the current process and delete has
// not freed: 0 once the program, which allocates only that way, has ended
// cleanly. A new process starts from 0, as Windows frees a process's heap.
int LiveAllocations();

// ---- windows ----
struct WindowInfo {
  HWND hwnd;
  std::string className;
  std::string title;
  DWORD style;
  DWORD exStyle;
  RECT rect;
  bool visible;
  bool maximized;
};
std::vector<WindowInfo> Windows();  // live windows, in creation order
int RegisteredClassCount();

// ---- pixels ----
struct Image {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;  // row-major, colours as the display shows them
  // Where the machine marks them, 1 for each pixel whose exact value is left
  // to the platform and may differ on Windows by design: the edges of a wide
  // pen's ellipse band (not its core), and, on palette displays, bitmap
  // colours that the display has to replace by the nearest static colour.
  std::vector<unsigned char> approximate;
  COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
using softgdi::PixelView;
inline PixelView ViewOf(const Image& image) {
  return {image.width, image.height, image.pixels.data(),
          image.approximate.empty() ? nullptr : image.approximate.data()};
}
Image WindowImage(HWND hwnd);
Image BitmapImage(HBITMAP bitmap);
// The bitmap selected into a memory DC (softgdi::CreateCanvasDC's).
Image CanvasImage(HDC hdc);

// ---- GDI accounting ----
struct DcSelection {
  HGDIOBJ pen;
  HGDIOBJ brush;
  HGDIOBJ bitmap;
  HPALETTE palette;
  bool operator==(const DcSelection& other) const {
    return pen == other.pen && brush == other.brush && bitmap == other.bitmap && palette == other.palette;
  }
};
DcSelection Selection(HDC hdc);
struct GdiCounts {
  int pens = 0;
  int brushes = 0;
  int bitmaps = 0;
  int palettes = 0;
  int memoryDCs = 0;
  int windowDCs = 0;
  int total() const { return pens + brushes + bitmaps + palettes + memoryDCs + windowDCs; }
};
// Objects the process created and has not deleted. Class background brushes
// belong to their registered class and are not counted.
GdiCounts LiveGdiObjects();
int CreatedGdiObjects();
// Misuse that Windows tolerates silently but that is a fault in the program:
// deleting an object still selected into a DC, using a deleted handle.
int GdiMisuse();

// Every API call the process made, in order, with short arguments where they
// matter ("SelectPalette window", "ResizePalette 128").
const std::vector<std::string>& CallLog();
void ClearCallLog();
std::vector<std::string> CallsMatching(const std::string& fragment);

// The palette currently selected into a DC, with its entries.
std::vector<PALETTEENTRY> PaletteEntries(HPALETTE palette);

}  // namespace desktop

#endif
