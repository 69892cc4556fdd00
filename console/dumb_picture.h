// One monitor's picture: a dumb buffer of the card's, registered as a
// framebuffer in the plane's format, mapped and drawn with the pattern.
#ifndef PELCOR_CONSOLE_DUMB_PICTURE_H
#define PELCOR_CONSOLE_DUMB_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/dumb_layout.h"
#include "console/scanout_format.h"

namespace console {

class DumbPicture {
 public:
  // A new buffer for a width x height monitor, mapped, not yet drawn;
  // null, with `why` set, when the card refuses the buffer or it cannot be
  // mapped. `offScreen`: the card would rather its buffers were drawn
  // elsewhere and copied in once (DRM_CAP_DUMB_PREFER_SHADOW).
  static std::unique_ptr<DumbPicture> Make(int fd, int width, int height, const ScanoutFormat& format,
                                           bool offScreen, std::string* why);
  // Draws the pattern into the buffer; touches nothing but the buffer, so
  // that pictures may be drawn on threads of their own. False where the
  // core cannot draw it (no memory for its canvas): the buffer is black.
  bool Draw();
  ~DumbPicture();
  DumbPicture(const DumbPicture&) = delete;
  DumbPicture& operator=(const DumbPicture&) = delete;

  // Draws the picture again where the buffer lost it on being shown: some
  // drivers move a buffer into video memory when a CRTC first shows it,
  // and a driver loaded while the program runs (one that took the hardware
  // over from the firmware's framebuffer) has been seen to move it without
  // its contents. Two pixels are read back to tell, the picture's first and
  // last. Called once the CRTC shows the buffer.
  void KeepOnceShown();

  std::uint32_t Framebuffer() const { return framebuffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t Fourcc() const { return fourcc_; }

 private:
  DumbPicture(int fd, int width, int height, const ScanoutFormat& format, bool offScreen)
      : fd_(fd),
        width_(width),
        height_(height),
        fourcc_(format.fourcc),
        layout_(format.layout),
        offScreen_(offScreen) {}
  bool Allocate(std::string* why);
  DumbBuffer Buffer() const;
  // The picture's first and last pixels, as read from the buffer.
  void ReadSamples(std::uint32_t* first, std::uint32_t* last) const;

  int fd_;
  int width_;
  int height_;
  std::uint32_t fourcc_;
  std::uint32_t handle_ = 0;
  std::uint32_t pitch_ = 0;
  std::uint64_t size_ = 0;
  std::uint32_t framebuffer_ = 0;
  void* pixels_ = nullptr;
  pelcor::PixelLayout layout_;
  bool offScreen_ = false;
  std::uint32_t first_ = 0;  // as drawn
  std::uint32_t last_ = 0;
};

}  // namespace console

#endif
