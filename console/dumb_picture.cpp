/*
 * Owns one dumb buffer on a card: its handle, its framebuffer and its mapping. Make allocates all
 * three and checks the layout, so a picture that exists can be drawn. Draw fills it and remembers
 * its first and last pixels, which KeepOnceShown later compares with what the buffer holds. The
 * card's fd is only borrowed and must stay open until the picture is gone.
 */
#include "console/dumb_picture.h"

#include <sys/mman.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstring>

#include "linux_common/pattern_fill.h"

namespace console {

std::unique_ptr<DumbPicture> DumbPicture::Make(int fd, int width, int height, const ScanoutFormat& format,
                                               bool offScreen, std::string* why) {
  std::unique_ptr<DumbPicture> picture(new DumbPicture(fd, width, height, format, offScreen));
  if (!picture->Allocate(why)) return nullptr;
  // Only the sizes are tested here, so no pixels are passed. Past this check, Draw and ReadSamples
  // stay inside the mapping.
  if (!DumbTarget(picture->Buffer(), nullptr, format.layout)) {
    *why = "the card made a buffer too small for its rows";
    return nullptr;
  }
  return picture;
}

DumbBuffer DumbPicture::Buffer() const {
  return {width_, height_, pitch_, size_};
}

bool DumbPicture::Draw() {
  const std::optional<pelcor::PatternTarget> target =
      DumbTarget(Buffer(), static_cast<unsigned char*>(pixels_), layout_);
  const bool drawn = target && linux_common::FillWithPattern(*target, offScreen_);
  // Read back from the buffer, not worked out from the pattern, so the later comparison is with
  // what the memory really held.
  ReadSamples(&first_, &last_);
  return drawn;
}

void DumbPicture::ReadSamples(std::uint32_t* first, std::uint32_t* last) const {
  const auto* bytes = static_cast<const unsigned char*>(pixels_);
  std::memcpy(first, bytes, sizeof *first);
  std::memcpy(last, bytes + LastPixelOffset(Buffer()), sizeof *last);
}

void DumbPicture::KeepOnceShown() {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  ReadSamples(&first, &last);
  // Two pixels stand for the whole picture: if either changed since Draw, the contents were not
  // kept and all of it is drawn again.
  if (first != first_ || last != last_) Draw();
}

bool DumbPicture::Allocate(std::string* why) {
  drm_mode_create_dumb create = {};
  create.width = static_cast<std::uint32_t>(width_);
  create.height = static_cast<std::uint32_t>(height_);
  // 32 bits match the four bytes a pixel that DumbTarget counts on.
  create.bpp = 32;
  if (drmIoctl(fd_, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) {
    *why = std::string("the card refused a buffer: ") + std::strerror(errno);
    return false;
  }
  // Stored before the next step can fail, so that the destructor frees the buffer when Make gives
  // up.
  handle_ = create.handle;
  pitch_ = create.pitch;
  size_ = create.size;
  // One plane only: the other three entries stay zero, as AddFB2 expects of unused planes.
  const std::uint32_t handles[4] = {handle_};
  const std::uint32_t pitches[4] = {pitch_};
  const std::uint32_t offsets[4] = {0};
  if (drmModeAddFB2(fd_, create.width, create.height, fourcc_, handles, pitches, offsets, &framebuffer_, 0) !=
      0) {
    *why = std::string("the card refused a framebuffer: ") + std::strerror(errno);
    return false;
  }
  // This call maps nothing yet; it gives the offset at which mmap on the card's fd finds the
  // buffer.
  drm_mode_map_dumb map = {};
  map.handle = handle_;
  if (drmIoctl(fd_, DRM_IOCTL_MODE_MAP_DUMB, &map) != 0) {
    *why = std::string("cannot map its buffer: ") + std::strerror(errno);
    return false;
  }
  void* pixels =
      mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(map.offset));
  if (pixels == MAP_FAILED) {
    *why = std::string("cannot map its buffer: ") + std::strerror(errno);
    return false;
  }
  // Set only on success, so MAP_FAILED never reaches munmap.
  pixels_ = pixels;
  return true;
}

DumbPicture::~DumbPicture() {
  // Undone in the reverse order of Allocate, each step only if it was reached.
  if (pixels_ != nullptr) munmap(pixels_, size_);
  if (framebuffer_ != 0) drmModeRmFB(fd_, framebuffer_);
  if (handle_ != 0) {
    drm_mode_destroy_dumb destroy = {};
    destroy.handle = handle_;
    drmIoctl(fd_, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
  }
}

}  // namespace console
