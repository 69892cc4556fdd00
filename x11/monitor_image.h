// One monitor's pattern as an X image in the visual's own pixel format,
// in shared memory where the server offers it.
#ifndef PELCOR_X11_MONITOR_IMAGE_H
#define PELCOR_X11_MONITOR_IMAGE_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <thread>
#include <vector>

#include "core/render_pattern.h"

namespace x11 {

// An 8-bit display's colours: one colormap of our own on its PseudoColor
// visual, shared by every window, which gets each picture's colours.
struct OwnColormap {
  Colormap id = None;
  pelcor::SharedColormap contents;  // what it holds, by index
};

class MonitorImage {
 public:
  // `colormap` outlives the image; only an 8-bit display uses it.
  MonitorImage(Display* display, Visual* visual, int depth, OwnColormap* colormap);
  ~MonitorImage();
  MonitorImage(const MonitorImage&) = delete;
  MonitorImage& operator=(const MonitorImage&) = delete;

  // A picture is made in two steps, so that the pictures of several
  // monitors can all be allocated before any is drawn. Allocate makes the
  // image at width x height, in place of any it had; false, and no image,
  // when it cannot. Draw draws the pattern into it; false when the pattern
  // cannot be drawn, and the image is then to be freed by the caller.
  bool Allocate(int width, int height);
  bool Draw();
  // Asks the kernel at once for every page of the image from row `fromRow`
  // down: the first write to each page is most of what a picture costs, and
  // a second thread can take that on while the pattern is drawn. No pixel
  // is changed, so this may run while Draw runs on the same image, but not
  // while the image is freed.
  void PrefetchPages(int fromRow) const;
  int Height() const { return image_ != nullptr ? image_->height : 0; }
  // Copies the rectangle [x, y, width, height] of the image to the same place in the window.
  void Put(Window window, GC gc, int x, int y, int width, int height) const;

 private:
  void Free();
  bool CreateSharedImage(int width, int height);
  bool CreatePlainImage(int width, int height);
  void StoreColormap() const;

  Display* display_;
  Visual* visual_;
  int depth_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_ = {};
  bool shared_ = false;
  // Where the pattern goes, in the visual's layout: worked out once an
  // image is made.
  pelcor::PatternTarget target_;
  OwnColormap* colormap_;
};

// Most of a picture's cost is the kernel's first touch of each page, and
// the pictures are drawn one after another, as the drawing core asks. So,
// while it lives, a second thread asks for the pages of the images about to
// be drawn, ahead of the drawing: the lower half of the first image, which
// is drawn from the top, then all of the others. Every image outlives it:
// one whose drawing failed is freed only once this has gone. Where no
// second thread can be had, the pages come as the pictures are drawn.
class PagePrefetch {
 public:
  explicit PagePrefetch(std::vector<const MonitorImage*> images);
  ~PagePrefetch();  // waits for the thread
  PagePrefetch(const PagePrefetch&) = delete;
  PagePrefetch& operator=(const PagePrefetch&) = delete;

 private:
  std::vector<const MonitorImage*> images_;
  std::thread thread_;
};

// An 8-bit PseudoColor display: its pixels are indices into a colormap,
// which the program fills with each picture's colours.
bool IsIndexedVisual(const Visual* visual, int depth);

}  // namespace x11

#endif
