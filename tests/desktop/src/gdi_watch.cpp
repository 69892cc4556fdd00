// The desktop's look into the software GDI: every call in the call log,
// faults injected into the calls that can fail, window DCs drawing on their
// windows, and the accounting of the process's GDI objects.
#include <iterator>

#include "state.h"

namespace desktop {

namespace {

using softgdi::Bitmap;
using softgdi::Brush;
using softgdi::DeviceContext;
using softgdi::GdiCall;
using softgdi::GdiKind;
using softgdi::GdiObject;
using softgdi::LookUpAs;
using softgdi::LookUpDC;
using softgdi::Palette;

// In the order of GdiCall.
const char* const kGdiCallNames[] = {
    "CreateCompatibleDC", "DeleteDC",         "CreateCompatibleBitmap",
    "CreatePen",          "CreateSolidBrush", "CreateBrushIndirect",
    "SelectObject",       "DeleteObject",     "GetObjectA",
    "GetDeviceCaps",      "CreatePalette",    "ResizePalette",
    "SetPaletteEntries",  "SelectPalette",    "RealizePalette",
    "Rectangle",          "MoveToEx",         "LineTo",
    "FillRect",           "BitBlt",           "Ellipse",
    "LoadBitmapA",
};

const char* DcKindName(int kind) {
  switch (kind) {
    case softgdi::kWindowDC:
      return "window";
    case softgdi::kMemoryDC:
      return "memory";
    default:
      return "invalid";
  }
}

// The call as the log shows it: arguments where they tell calls apart.
std::string LogEntry(GdiCall call, std::initializer_list<int> arguments) {
  // The enum value is the index here, so a call added to GdiCall without a name at the same place
  // would shift the names or read past the table.
  const char* name = kGdiCallNames[static_cast<int>(call)];
  const int* argument = arguments.begin();
  switch (call) {
    case GdiCall::CreateCompatibleBitmap:
      // Arguments 640 and 480 give "CreateCompatibleBitmap 640x480". The special cases index the
      // list without checking its length, so the caller must pass as many arguments as the case
      // reads.
      return std::string(name) + " " + std::to_string(argument[0]) + "x" + std::to_string(argument[1]);
    case GdiCall::CreatePen:
      return std::string(name) + " " + std::to_string(argument[0]) + " " +
             ColorText(static_cast<COLORREF>(argument[1]));
    case GdiCall::CreateSolidBrush:
      return std::string(name) + " " + ColorText(static_cast<COLORREF>(argument[0]));
    case GdiCall::SelectPalette:
      // A nonzero second argument adds the word, as in "SelectPalette window background".
      return std::string(name) + " " + DcKindName(argument[0]) + (argument[1] != 0 ? " background" : "");
    case GdiCall::RealizePalette:
      return std::string(name) + " " + DcKindName(argument[0]);
    default:
      return LogLine(name, arguments);
  }
}

// The GDI calls a test can make fail.
bool Injectable(GdiCall call, Api* api) {
  // *api is written only when the result is true; for other calls it keeps the caller's value.
  switch (call) {
    case GdiCall::CreateCompatibleDC:
      *api = Api::CreateCompatibleDC;
      return true;
    case GdiCall::CreateCompatibleBitmap:
      *api = Api::CreateCompatibleBitmap;
      return true;
    case GdiCall::CreatePen:
      *api = Api::CreatePen;
      return true;
    case GdiCall::CreateSolidBrush:
      *api = Api::CreateSolidBrush;
      return true;
    case GdiCall::CreateBrushIndirect:
      *api = Api::CreateBrushIndirect;
      return true;
    case GdiCall::CreatePalette:
      *api = Api::CreatePalette;
      return true;
    case GdiCall::LoadBitmapA:
      *api = Api::LoadBitmapA;
      return true;
    default:
      return false;
  }
}

// Joins the software GDI to the simulated process: Allow turns each reported call into a log entry
// and a verdict, and WindowSurface lends out the pixels that a window's DC draws on. It holds no
// state of its own, so one object can serve one process after another.
class WatchingDesktop : public softgdi::Desktop {
 public:
  bool Allow(GdiCall call, std::initializer_list<int> arguments) override {
    // Logged before the verdict, so a call that is made to fail still shows up in the log.
    Log(LogEntry(call, arguments));
    Api api = Api::NothrowNew;
    // InjectedFailure counts as it answers, so it must be asked once per call, and only for an
    // injectable one; otherwise the placeholder NothrowNew would be counted. After
    // FailCall(Api::CreatePen, 2) the first CreatePen is allowed and the second refused.
    return !Injectable(call, &api) || !InjectedFailure(api);
  }
  // The surface belongs to the Window, so the pointer is good only while that window exists.
  softgdi::Surface* WindowSurface(HWND hwnd) override {
    Window* window = LookUpWindow(hwnd);
    return window != nullptr ? &window->surface : nullptr;
  }
};

// The software GDI is handed this object's address, so it has static storage.
WatchingDesktop g_watcher;

}  // namespace

void AttachToGdi() {
  softgdi::AttachDesktop(&g_watcher);
}

// Reports what is selected in the DC at this moment, or four nulls when the handle names no DC.
DcSelection Selection(HDC hdc) {
  DeviceContext* dc = LookUpDC(hdc);
  if (dc == nullptr) {
    return {nullptr, nullptr, nullptr, nullptr};
  }
  return {dc->pen, dc->brush, dc->bitmap, dc->palette};
}

// Walks the table of objects and counts what the program itself has to account for.
GdiCounts LiveGdiObjects() {
  GdiCounts counts;
  for (const auto& entry : softgdi::TheGdi().objects) {
    const GdiObject* object = entry.second.get();
    // Stock objects are left out, since a program need not delete them.
    if (object->stock) {
      continue;
    }
    switch (object->kind) {
      case GdiKind::Pen:
        ++counts.pens;
        break;
      case GdiKind::Brush:
        // A brush marked as a class background is not counted as the program's.
        if (!static_cast<const Brush*>(object)->classBackground) {
          ++counts.brushes;
        }
        break;
      case GdiKind::Bitmap:
        ++counts.bitmaps;
        break;
      case GdiKind::Palette:
        ++counts.palettes;
        break;
      case GdiKind::MemoryDC:
        ++counts.memoryDCs;
        break;
      case GdiKind::WindowDC:
        ++counts.windowDCs;
        break;
    }
  }
  return counts;
}

int CreatedGdiObjects() {
  return softgdi::TheGdi().createdObjects;
}
int GdiMisuse() {
  return softgdi::TheGdi().misuse;
}

// Returns a copy; an unknown handle and a palette without entries both give an empty vector.
std::vector<PALETTEENTRY> PaletteEntries(HPALETTE palette) {
  Palette* object = LookUpAs<Palette>(palette, GdiKind::Palette);
  return object != nullptr ? object->entries : std::vector<PALETTEENTRY>();
}

Image BitmapImage(HBITMAP bitmap) {
  Image image;
  if (Bitmap* object = LookUpAs<Bitmap>(bitmap, GdiKind::Bitmap)) {
    image.width = object->surface.width;
    image.height = object->surface.height;
    // The pixels are copied, so the image stays as it was when the bitmap is later drawn on or
    // deleted.
    image.pixels.assign(object->surface.pixels.begin(), object->surface.pixels.end());
    image.approximate.assign(object->surface.approximate.begin(), object->surface.approximate.end());
  }
  return image;
}

// Goes through the bitmap selected in the DC, so the image keeps its defaults if either the DC or
// that bitmap cannot be found.
Image CanvasImage(HDC hdc) {
  DeviceContext* dc = LookUpDC(hdc);
  return dc != nullptr ? BitmapImage(static_cast<HBITMAP>(dc->bitmap)) : Image();
}

}  // namespace desktop
