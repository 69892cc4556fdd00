#include "x11/monitor_image.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "x11/x_errors.h"

namespace x11 {

namespace {

// The depth the pattern is drawn for: what Windows would report for a
// display of this X depth.
int CanvasBitsPerPixel(int depth) {
  if (depth <= 8) return 8;
  if (depth <= 16) return 16;
  return 32;
}

// Where the pattern goes in `image`: its own rows, in the visual's layout.
pelcor::PatternTarget TargetOf(const XImage& image, const Visual& visual, int depth) {
  pelcor::PatternTarget target;
  target.width = image.width;
  target.height = image.height;
  target.depth = CanvasBitsPerPixel(depth);
  target.pixels = reinterpret_cast<unsigned char*>(image.data);
  target.bytesPerLine = image.bytes_per_line;
  target.layout.bitsPerPixel = image.bits_per_pixel;
  target.layout.msbFirst = image.byte_order == MSBFirst;
  if (!IsIndexedVisual(&visual, depth)) {
    target.layout.redMask = visual.red_mask;
    target.layout.greenMask = visual.green_mask;
    target.layout.blueMask = visual.blue_mask;
  }
  return target;
}

}  // namespace

bool IsIndexedVisual(const Visual* visual, int depth) {
  return visual->c_class == PseudoColor && depth == 8;
}

MonitorImage::MonitorImage(Display* display, Visual* visual, int depth, OwnColormap* colormap)
    : display_(display), visual_(visual), depth_(depth), colormap_(colormap) {}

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

bool MonitorImage::Allocate(int width, int height) {
  Free();
  if (!IsIndexedVisual(visual_, depth_) && visual_->c_class != TrueColor && visual_->c_class != DirectColor) {
    std::fprintf(stderr, "pelcor: a display of visual class %d is not supported\n", visual_->c_class);
    return false;
  }
  if (!CreateSharedImage(width, height) && !CreatePlainImage(width, height)) return false;
  target_ = TargetOf(*image_, *visual_, depth_);
  return true;
}

// The pattern straight into the image, in the visual's own layout.
bool MonitorImage::Draw() {
  if (image_ == nullptr) return false;
  try {
    if (!IsIndexedVisual(visual_, depth_)) return pelcor::RenderPattern(target_);
    colormap_->contents.cells = visual_->map_entries;
    if (colormap_->id == None || !pelcor::RenderPattern(target_, &colormap_->contents)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  StoreColormap();
  return true;
}

void MonitorImage::PrefetchPages(int fromRow) const {
  if (image_ == nullptr || fromRow >= image_->height) return;
  // Whole pages inside the image only: a plain image's memory may share
  // its first and last pages with other allocations.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto data = reinterpret_cast<std::uintptr_t>(image_->data);
  const auto rowBytes = static_cast<std::uintptr_t>(image_->bytes_per_line);
  const std::uintptr_t first =
      (data + rowBytes * static_cast<std::uintptr_t>(fromRow) + page - 1) / page * page;
  const std::uintptr_t last = (data + rowBytes * static_cast<std::uintptr_t>(image_->height)) / page * page;
  // A kernel older than 5.14 refuses the advice, and the pages then come
  // one by one as the pattern is drawn, as they would without it.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

// Shared memory where the server is on this machine; the segment is marked
// for removal at once, so that it goes with the program however the program
// ends.
bool MonitorImage::CreateSharedImage(int width, int height) {
  if (!XShmQueryExtension(display_)) return false;
  image_ = XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &segment_, width, height);
  if (image_ == nullptr) return false;
  segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
  if (segment_.shmid >= 0) {
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    if (segment_.shmaddr != reinterpret_cast<char*>(-1)) {
      image_->data = segment_.shmaddr;
      segment_.readOnly = False;
      // A server on another machine, or one that cannot reach the segment,
      // refuses the attach: the picture then goes over the connection.
      shared_ = !RefusedByServer(display_, [this] { XShmAttach(display_, &segment_); });
      if (!shared_) shmdt(segment_.shmaddr);
    }
    shmctl(segment_.shmid, IPC_RMID, nullptr);
  }
  if (!shared_) {
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
  }
  return shared_;
}

bool MonitorImage::CreatePlainImage(int width, int height) {
  image_ = XCreateImage(display_, visual_, depth_, ZPixmap, 0, nullptr, width, height, 32, 0);
  if (image_ == nullptr) return false;
  image_->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image_->bytes_per_line) * height));
  if (image_->data == nullptr) {
    XDestroyImage(image_);
    image_ = nullptr;
    return false;
  }
  return true;
}

void MonitorImage::StoreColormap() const {
  const std::vector<std::uint32_t>& entries = colormap_->contents.entries;
  std::vector<XColor> colors(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    colors[i].pixel = i;
    colors[i].red = static_cast<unsigned short>((entries[i] & 0xFF) * 257);
    colors[i].green = static_cast<unsigned short>(((entries[i] >> 8) & 0xFF) * 257);
    colors[i].blue = static_cast<unsigned short>(((entries[i] >> 16) & 0xFF) * 257);
    colors[i].flags = DoRed | DoGreen | DoBlue;
  }
  XStoreColors(display_, colormap_->id, colors.data(), static_cast<int>(colors.size()));
}

void MonitorImage::Put(Window window, GC gc, int x, int y, int width, int height) const {
  if (image_ == nullptr) return;
  // A window manager may have made the window larger than the picture
  // before the program has followed the change; the rest stays black.
  width = std::min(width, image_->width - x);
  height = std::min(height, image_->height - y);
  if (width <= 0 || height <= 0) return;
  if (shared_) {
    XShmPutImage(display_, window, gc, image_, x, y, x, y, width, height, False);
  } else {
    XPutImage(display_, window, gc, image_, x, y, x, y, width, height);
  }
}

PagePrefetch::PagePrefetch(std::vector<const MonitorImage*> images) : images_(std::move(images)) {
  if (images_.empty()) return;
  try {
    thread_ = std::thread([this] {
      for (std::size_t i = 0; i < images_.size(); ++i) {
        const MonitorImage& image = *images_[i];
        image.PrefetchPages(i == 0 ? image.Height() / 2 : 0);
      }
    });
  } catch (const std::system_error&) {
    // No second thread: the pages come as the pictures are drawn.
  }
}

PagePrefetch::~PagePrefetch() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace x11
