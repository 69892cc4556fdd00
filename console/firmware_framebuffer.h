// A framebuffer of the firmware's (vesafb, efifb, simplefb) that no DRM
// driver stands behind: booted with nomodeset, or on a GPU the kernel has
// no driver for. It is covered at the mode it has, which the program never
// changes; its view is panned to the top-left while the pattern shows, and
// at 8 bits its colormap is the pattern's. The mode, the panning and the
// colormap are put back when it is let go. libseat opens no framebuffer,
// so it is opened directly: root, or a user in the video group. It is held
// open only while it is read or drawn: a DRM driver that takes the
// hardware over can claim the memory of a framebuffer no one holds open,
// and one that is held would keep it. Whatever is done to it later is done
// only where the node still is the same device (after a take-over
// /dev/fb0 is the driver's own).
#ifndef PELCOR_CONSOLE_FIRMWARE_FRAMEBUFFER_H
#define PELCOR_CONSOLE_FIRMWARE_FRAMEBUFFER_H

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/framebuffer_layout.h"

namespace console {

// Puts every framebuffer's colormap and panning back, as its end does;
// safe in a signal handler, so that a crash leaves the console's own
// colours.
void RestoreFramebuffers();

class FirmwareFramebuffer {
 public:
  // Null where `path` is a DRM driver's framebuffer (`why` left empty: the
  // card covers it), or where it cannot be opened, read or mapped, or its
  // mode is of no layout the pattern can be written in (`why` says so).
  static std::unique_ptr<FirmwareFramebuffer> Open(const std::string& path, std::string* why);
  ~FirmwareFramebuffer();
  FirmwareFramebuffer(const FirmwareFramebuffer&) = delete;
  FirmwareFramebuffer& operator=(const FirmwareFramebuffer&) = delete;

  // Its device node, such as /dev/fb0.
  const std::string& Path() const { return path_; }
  // "fb0 (VESA VGA)", as the lines name it.
  const std::string& Name() const { return name_; }
  int Width() const { return static_cast<int>(var_.xres); }
  int Height() const { return static_cast<int>(var_.yres); }
  // Draws the pattern into it, as at the start and whenever the program's
  // virtual terminal is back (the kernel's console drew in it meanwhile).
  // False, having said why, where the pattern cannot be drawn.
  bool Show();

 private:
  FirmwareFramebuffer() = default;
  bool ShowIndexed(int fd, unsigned char* memory, const pelcor::PixelLayout& layout, std::size_t bytes);
  // Notes what is to be put back where a signal handler can reach it.
  void Remember(int fd);

  std::string path_;
  std::string name_;
  fb_fix_screeninfo fix_ = {};
  fb_var_screeninfo var_ = {};  // as it was found, put back at the end
  FramebufferMode mode_;
  int saved_ = -1;  // its place among what is put back
  bool narrowPaletteSaid_ = false;
};

}  // namespace console

#endif
