// One output's pattern in shared memory, as a wl_buffer the compositor
// shows without copying it first.
#ifndef PELCOR_WAYLAND_SHM_PICTURE_H
#define PELCOR_WAYLAND_SHM_PICTURE_H

#include <wayland-client.h>

#include <cstddef>
#include <memory>

namespace wayland {

class ShmPicture {
 public:
  // The buffer: width x height XRGB8888 pixels in shared memory, mapped
  // here too, not yet drawn. Null, having said why, when the memory cannot
  // be had.
  static std::unique_ptr<ShmPicture> Create(wl_shm* shm, int width, int height);
  // The pattern drawn straight into the shared memory; it touches nothing
  // of the connection, so that pictures may be drawn on threads of their
  // own. False where the pattern cannot be drawn: the picture is black.
  bool DrawPattern();
  ~ShmPicture();
  ShmPicture(const ShmPicture&) = delete;
  ShmPicture& operator=(const ShmPicture&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  ShmPicture(int width, int height) : width_(width), height_(height) {}
  int Stride() const { return 4 * width_; }

  int width_;
  int height_;
  void* pixels_ = nullptr;
  std::size_t size_ = 0;
  wl_buffer* buffer_ = nullptr;
};

}  // namespace wayland

#endif
