#include "wayland/shm_picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/render_pattern.h"
#include "linux_common/pattern_fill.h"

namespace wayland {

bool ShmPicture::DrawPattern() {
  // The buffer's format. Its unused top byte is set: weston 10 (pixman)
  // shows a pixel whose top byte is zero as black.
  const pelcor::PatternTarget target = pelcor::TrueColourTarget(static_cast<unsigned char*>(pixels_), width_,
                                                                height_, Stride(), pelcor::kXrgb8888);
  return linux_common::FillWithPattern(target);
}

std::unique_ptr<ShmPicture> ShmPicture::Create(wl_shm* shm, int width, int height) {
  // wl_shm sizes a pool with a signed 32-bit number.
  const long long bytes = 4LL * width * height;
  if (width <= 0 || height <= 0 || bytes > INT32_MAX) {
    std::fprintf(stderr, "pelcor: a %dx%d output is too large for a shared picture\n", width, height);
    return nullptr;
  }
  std::unique_ptr<ShmPicture> picture(new ShmPicture(width, height));
  picture->size_ = static_cast<std::size_t>(bytes);
  // Anonymous memory with a descriptor to hand over: nothing is left in
  // the file system, however the program ends.
  const int fd = memfd_create("pelcor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(picture->size_)) != 0) {
    std::fprintf(stderr, "pelcor: no shared memory for a %dx%d picture: %s\n", width, height,
                 std::strerror(errno));
    if (fd >= 0) close(fd);
    return nullptr;
  }
  void* pixels = mmap(nullptr, picture->size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    std::fprintf(stderr, "pelcor: cannot map a %dx%d picture: %s\n", width, height, std::strerror(errno));
    close(fd);
    return nullptr;
  }
  picture->pixels_ = pixels;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(picture->size_));
  picture->buffer_ =
      wl_shm_pool_create_buffer(pool, 0, width, height, picture->Stride(), WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory; the compositor holds its own copy
  // of the descriptor.
  wl_shm_pool_destroy(pool);
  close(fd);
  return picture;
}

ShmPicture::~ShmPicture() {
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  if (pixels_ != nullptr) munmap(pixels_, size_);
}

}  // namespace wayland
