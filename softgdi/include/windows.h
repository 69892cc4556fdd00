// The part of the Win32 API that Pelcor uses, declared for the native Linux
// build. Written from the public API documentation. The software GDI
// (softgdi/src) defines the drawing half; the simulated desktop that the
// tests run on (tests/desktop) defines the rest.
#ifndef SOFTGDI_WINDOWS_H
#define SOFTGDI_WINDOWS_H

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits, because long, which Windows uses here, has 64 bits on 64-bit Linux. LONG is
// fixed for the same reason.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef std::intptr_t INT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t UINT_PTR;
// WPARAM, LPARAM and LRESULT are as wide as a pointer, so a message can carry one without losing
// bits.
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
// Laid out as 0x00BBGGRR, red in the lowest byte; the RGB macro below builds it.
typedef DWORD COLORREF;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;
// Being void*, it accepts any of the typed GDI handles without a cast, but turning it back into
// one, as with SelectObject's result, needs a cast.
typedef void* HGDIOBJ;

// Each handle type points to a struct of its own that is never defined, so passing a pen where a
// brush is wanted does not compile.
#define SOFTGDI_HANDLE(name) \
  struct name##__;           \
  typedef struct name##__* name
SOFTGDI_HANDLE(HWND);
SOFTGDI_HANDLE(HDC);
SOFTGDI_HANDLE(HPEN);
SOFTGDI_HANDLE(HBRUSH);
SOFTGDI_HANDLE(HBITMAP);
SOFTGDI_HANDLE(HPALETTE);
SOFTGDI_HANDLE(HINSTANCE);
SOFTGDI_HANDLE(HICON);
SOFTGDI_HANDLE(HMENU);
SOFTGDI_HANDLE(HMONITOR);
#undef SOFTGDI_HANDLE
// The same type as HINSTANCE, so the result of GetModuleHandleA can be passed where an instance is
// wanted.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;

// A placeholder signature: the result of GetProcAddress must be cast to the function's real type
// before the call.
typedef INT_PTR (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// right and bottom lie just outside the area, so the width is right - left: 10 to 30 covers 20
// pixels, 10 to 29.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

// ---- kernel ----------------------------------------------------------------
struct SECURITY_ATTRIBUTES;
// The struct is only declared, so code can pass a null pointer but cannot build one.
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define ERROR_SUCCESS 0L
// CreateMutexA still returns a valid handle when the mutex exists already; only GetLastError, read
// before another call changes it, tells the cases apart.
#define ERROR_ALREADY_EXISTS 183L
#define MUTEX_ALL_ACCESS 0x1F0001

struct OSVERSIONINFOA {
  // The caller sets this to the struct's size before calling GetVersionExA, which uses it to tell
  // which version of the struct it was given.
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
BOOL WINAPI CloseHandle(HANDLE handle);
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
LPSTR WINAPI GetCommandLineA();
void WINAPI ExitProcess(UINT exitCode);
HANDLE WINAPI GetProcessHeap();
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes);
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);

// ---- resources -------------------------------------------------------------
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
// A number carried in a pointer: the address is 32512 itself, so it must never be read as a
// string.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// bufferMax counts the terminating zero, so a buffer of 64 holds at most 63 characters of text.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);

// ---- windows and messages ---------------------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
  // Must hold sizeof(WNDCLASSEXA) when the class is registered.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
typedef unsigned short ATOM;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// What WM_NCCREATE and WM_CREATE carry in lParam: the arguments of
// CreateWindowExA, lpCreateParams being its last one.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Height comes before width and y before x, the reverse of their order in the CreateWindowExA
  // call.
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

#define WS_POPUP 0x80000000L
#define WS_VISIBLE 0x10000000L
#define WS_EX_TOPMOST 0x00000008L
// 0x80000000 is too large for int as a literal; the cast turns it into -2147483648, which no real
// position or size would use.
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Each flag tells SetWindowPos to ignore some of its arguments, and they combine with |:
// SWP_NOSIZE ignores cx and cy, SWP_NOMOVE ignores x and y.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004

// Negative, as offsets from zero up address the class's cbWndExtra bytes.
#define GWLP_USERDATA (-21)

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_DISPLAYCHANGE 0x007E
// Sent before WM_CREATE despite its higher number, which makes it the early place to store a
// pointer from lpCreateParams under GWLP_USERDATA.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// Keys pressed with Alt arrive as this message, so Alt+F4 shows up here as VK_F4 and not as
// WM_KEYDOWN.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSCOMMAND 0x0112
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_APP 0x8000
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002

#define SC_CLOSE 0xF060

#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_F4 0x73

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI IsWindow(HWND hwnd);
BOOL WINAPI ShowWindow(HWND hwnd, int command);
BOOL WINAPI UpdateWindow(HWND hwnd);
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect);
// The value is pointer-wide, so an object's address can be stored in the window and read back with
// GetWindowLongPtrA.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Marks the window's invalid area as painted. A WM_PAINT handler that skips it gets the message
// again and again. EndPaint must follow.
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// Pairs with ReleaseDC, not with DeleteDC.
HDC WINAPI GetDC(HWND hwnd);
int WINAPI ReleaseDC(HWND hwnd, HDC hdc);
int WINAPI GetSystemMetrics(int index);

// Returns 0 for WM_QUIT but -1 on an error, so a loop that tests only for nonzero would carry on
// after an error.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// Queues the message and returns at once, while SendMessageA returns only after the window
// procedure has handled it.
BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);

// ---- monitors ---------------------------------------------------------------
#define MONITORINFOF_PRIMARY 0x00000001

struct MONITORINFO {
  // Set to the struct's size by the caller before GetMonitorInfoA is called.
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;

// The callback's type is declared here although the function that takes it is not, so that code
// can spell out the signature to cast to.
typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);
// EnumDisplayMonitors and GetMonitorInfoA are not declared: like on the
// oldest Windows, they are only reachable through GetProcAddress on user32.

// ---- GDI ---------------------------------------------------------------------
#define RGB(r, g, b)                                                                               \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
// The top byte 2 asks for the nearest palette colour: RGB(255, 128, 0) is 0x000080FF and
// PALETTERGB of the same is 0x020080FF.
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
// The casts to BYTE drop the higher bits, so for 0x020080FF these give 255, 128 and 0, untouched
// by the palette mark.
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))

#define PS_SOLID 0
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define SRCCOPY 0x00CC0020
// Colour depth is this value times PLANES, as a device may spread a pixel's bits over several
// planes.
#define BITSPIXEL 12
#define PLANES 14

#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define DEFAULT_PALETTE 15

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
typedef PALETTEENTRY* LPPALETTEENTRY;

// A header with a variable tail: the array is declared with one entry, but palNumEntries of them
// follow in memory. For 20 entries the block needs 4 + 20 * 4 = 84 bytes, not sizeof(LOGPALETTE),
// which is 8.
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  UINT_PTR lbHatch;
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);
// The DC passed decides the depth. On Windows a new memory DC holds a monochrome bitmap, so the
// window's DC is the one to pass for a colour bitmap.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height);
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
HGDIOBJ WINAPI GetStockObject(int index);
// Returns the object it replaces. Callers keep that and select it again before deleting their own,
// since an object must not be deleted while a DC holds it.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ handle);
BOOL WINAPI DeleteObject(HGDIOBJ handle);
int WINAPI GetObjectA(HANDLE handle, int size, LPVOID buffer);
int WINAPI GetDeviceCaps(HDC hdc, int index);

// The right and bottom edges are left out, as in a RECT: 0 to 10 draws pixels 0 to 9. Ellipse
// treats its bounds likewise.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
// Draws from the current position up to but not including (x, y), then moves there, so joined
// lines do not draw the shared point twice.
BOOL WINAPI LineTo(HDC hdc, int x, int y);
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop);

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
BOOL WINAPI ResizePalette(HPALETTE handle, UINT entries);
UINT WINAPI SetPaletteEntries(HPALETTE handle, UINT start, UINT count, const PALETTEENTRY* entries);
UINT WINAPI GetPaletteEntries(HPALETTE handle, UINT start, UINT count, LPPALETTEENTRY entries);
// Only selects the palette; RealizePalette must follow before its colours reach the display.
// Returns the previous palette, to be put back before this one is deleted.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
UINT WINAPI RealizePalette(HDC hdc);

// The program's entry point, which the simulated process calls.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

#endif
