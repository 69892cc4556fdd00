#include "x11/monitor_image.h"  // first: it orders the Win32 and X headers

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "tools/render/render.h"
#include "x11/pixels.h"

namespace x11 {

namespace {

int errors = 0;

int CountError(Display* /*display*/, XErrorEvent* /*event*/) {
  ++errors;
  return 0;
}

// The depth the pattern is drawn for: what Windows would report for a
// display of this X depth.
int CanvasBitsPerPixel(int depth) {
  if (depth <= 8) return 8;
  if (depth <= 16) return 16;
  return 32;
}

}  // namespace

void InstallErrorCounter() {
  XSetErrorHandler(CountError);
}

int ErrorCount() {
  return errors;
}

MonitorImage::MonitorImage(Display* display, Visual* visual, int depth, SharedColormap* colors)
    : display_(display), visual_(visual), depth_(depth), colors_(colors) {}

MonitorImage::~MonitorImage() {
  Free();
}

void MonitorImage::Free() {
  if (image_ == nullptr) return;
  if (shared_) {
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
  }
  XDestroyImage(image_);
  image_ = nullptr;
  shared_ = false;
}

bool MonitorImage::Build(int width, int height) {
  Free();
  const bool indexed = visual_->c_class == PseudoColor && depth_ == 8;
  if (!indexed && visual_->c_class != TrueColor && visual_->c_class != DirectColor) {
    std::fprintf(stderr, "pelcor: a display of visual class %d is not supported\n", visual_->c_class);
    return false;
  }
  // Shared memory where the server is on this machine; the segment is
  // marked for removal at once, so that it goes with the program however
  // the program ends.
  if (XShmQueryExtension(display_)) {
    image_ = XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &segment_, width, height);
    if (image_ != nullptr) {
      segment_.shmid =
          shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
      if (segment_.shmid >= 0) {
        segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        if (segment_.shmaddr != reinterpret_cast<char*>(-1)) {
          image_->data = segment_.shmaddr;
          segment_.readOnly = False;
          const int before = ErrorCount();
          XShmAttach(display_, &segment_);
          XSync(display_, False);
          shared_ = ErrorCount() == before;
          if (!shared_) shmdt(segment_.shmaddr);
        }
        shmctl(segment_.shmid, IPC_RMID, nullptr);
      }
      if (!shared_) {
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
      }
    }
  }
  if (image_ == nullptr) {
    image_ = XCreateImage(display_, visual_, depth_, ZPixmap, 0, nullptr, width, height, 32, 0);
    if (image_ == nullptr) return false;
    image_->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image_->bytes_per_line) * height));
    if (image_->data == nullptr) {
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
  }

  PixelFormat format;
  format.bitsPerPixel = image_->bits_per_pixel;
  format.msbFirst = image_->byte_order == MSBFirst;
  format.redMask = visual_->red_mask;
  format.greenMask = visual_->green_mask;
  format.blueMask = visual_->blue_mask;
  bool converted = false;
  unsigned char* data = reinterpret_cast<unsigned char*>(image_->data);
  // Where a pixel takes four bytes and rows have no padding, the pattern is
  // drawn into the image itself and converted where it lies: one picture's
  // memory, not two, to fill on start-up.
  const bool inPlace = !indexed && image_->bits_per_pixel == 32 && image_->bytes_per_line == 4 * width &&
                       reinterpret_cast<std::uintptr_t>(data) % alignof(COLORREF) == 0;
  try {
    const MonitorCanvas canvas(width, height, CanvasBitsPerPixel(depth_), false,
                               inPlace ? reinterpret_cast<COLORREF*>(data) : nullptr);
    const softgdi::PixelView pixels = canvas.Pixels();
    if (pixels.width == width && pixels.height == height) {
      if (indexed) {
        // The shared list grows only when this picture's colours fit.
        std::vector<COLORREF> entries = colors_->entries;
        converted = colors_->colormap != None && BuildColormap(pixels, visual_->map_entries, &entries) &&
                    ConvertIndexed(pixels, entries, format, data, image_->bytes_per_line);
        if (converted) {
          std::vector<XColor> colors(entries.size());
          for (std::size_t i = 0; i < entries.size(); ++i) {
            colors[i].pixel = i;
            colors[i].red = static_cast<unsigned short>(GetRValue(entries[i]) * 257);
            colors[i].green = static_cast<unsigned short>(GetGValue(entries[i]) * 257);
            colors[i].blue = static_cast<unsigned short>(GetBValue(entries[i]) * 257);
            colors[i].flags = DoRed | DoGreen | DoBlue;
          }
          XStoreColors(display_, colors_->colormap, colors.data(), static_cast<int>(colors.size()));
          colors_->entries = entries;
        }
      } else {
        converted = ConvertTrueColor(pixels, format, data, image_->bytes_per_line);
      }
    }
  } catch (const std::bad_alloc&) {
    converted = false;
  }
  if (!converted) Free();
  return converted;
}

void MonitorImage::Put(Window window, GC gc, int x, int y, int width, int height) const {
  if (image_ == nullptr) return;
  if (shared_) {
    XShmPutImage(display_, window, gc, image_, x, y, x, y, width, height, False);
  } else {
    XPutImage(display_, window, gc, image_, x, y, x, y, width, height);
  }
}

}  // namespace x11
