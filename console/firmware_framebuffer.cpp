#include "console/firmware_framebuffer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "linux_common/pattern_fill.h"

namespace console {

namespace {

Channel ChannelOf(const fb_bitfield& field) {
  return {field.offset, field.length};
}

// The colormap's entries, 16 bits a channel as the kernel takes them.
bool PutColormap(int fd, std::uint32_t count, std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue) {
  fb_cmap map = {};
  map.start = 0;
  map.len = count;
  map.red = red;
  map.green = green;
  map.blue = blue;
  return ioctl(fd, FBIOPUTCMAP, &map) == 0;
}

// What each framebuffer is to get back, kept where a signal handler can
// reach it without allocating: a fixed table, each entry written whole
// before it is marked in use.
struct Saved {
  int fd = -1;
  fb_var_screeninfo var = {};
  bool panned = false;
  bool colormap = false;
  std::uint16_t red[256] = {};
  std::uint16_t green[256] = {};
  std::uint16_t blue[256] = {};
};
constexpr int kMostFramebuffers = 8;
Saved saved[kMostFramebuffers];
volatile std::sig_atomic_t inUse[kMostFramebuffers] = {};

void PutBack(Saved* entry) {
  if (entry->colormap) PutColormap(entry->fd, 256, entry->red, entry->green, entry->blue);
  if (entry->panned) ioctl(entry->fd, FBIOPAN_DISPLAY, &entry->var);
}

// The framebuffer's id as sysfs gives it (its "name"), without its line's
// end; empty where it cannot be read.
std::string SysfsName(const std::string& folder) {
  std::FILE* file = std::fopen((folder + "/name").c_str(), "re");
  if (file == nullptr) return std::string();
  char name[64] = {};
  const bool read = std::fgets(name, sizeof name, file) != nullptr;
  std::fclose(file);
  if (!read) return std::string();
  std::string text = name;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

void RestoreFramebuffers() {
  for (int i = 0; i < kMostFramebuffers; ++i) {
    if (inUse[i] != 0) PutBack(&saved[i]);
  }
}

std::unique_ptr<FirmwareFramebuffer> FirmwareFramebuffer::Open(const std::string& path, std::string* why) {
  std::unique_ptr<FirmwareFramebuffer> fb(new FirmwareFramebuffer());
  const std::string device = path.substr(path.rfind('/') + 1);
  // A DRM driver's own is told by sysfs before it is opened: a user who
  // may not open it has the card.
  const std::string sysfs = "/sys/class/graphics/" + device;
  const bool drmFolder = access((sysfs + "/device/drm").c_str(), F_OK) == 0;
  if (IsDrmFramebuffer(SysfsName(sysfs), drmFolder)) return nullptr;
  fb->fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fb->fd_ < 0) {
    *why = "cannot open " + path + ": " + std::strerror(errno) +
           (errno == EACCES ? " (start it as root, or as a user in the video group)" : "");
    return nullptr;
  }
  if (ioctl(fb->fd_, FBIOGET_FSCREENINFO, &fb->fix_) != 0 ||
      ioctl(fb->fd_, FBIOGET_VSCREENINFO, &fb->var_) != 0) {
    *why = "cannot read the mode of " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::string id(fb->fix_.id, strnlen(fb->fix_.id, sizeof fb->fix_.id));
  if (IsDrmFramebuffer(id, drmFolder)) return nullptr;
  fb->name_ = device + " (" + id + ")";
  fb->mode_.bitsPerPixel = fb->var_.bits_per_pixel;
  fb->mode_.pseudoColour = fb->fix_.visual == FB_VISUAL_PSEUDOCOLOR;
  fb->mode_.red = ChannelOf(fb->var_.red);
  fb->mode_.green = ChannelOf(fb->var_.green);
  fb->mode_.blue = ChannelOf(fb->var_.blue);
  if (!FramebufferLayout(fb->mode_)) {
    *why = fb->name_ + " has a " + std::to_string(fb->var_.bits_per_pixel) +
           "-bit mode the pattern cannot be written in; it is left as it is";
    return nullptr;
  }
  fb->size_ = fb->fix_.smem_len;
  void* memory = mmap(nullptr, fb->size_, PROT_READ | PROT_WRITE, MAP_SHARED, fb->fd_, 0);
  if (memory == MAP_FAILED) {
    *why = "cannot map " + fb->name_ + ": " + std::strerror(errno);
    return nullptr;
  }
  fb->memory_ = static_cast<unsigned char*>(memory);
  fb->Remember();
  return fb;
}

void FirmwareFramebuffer::Remember() {
  for (int i = 0; i < kMostFramebuffers; ++i) {
    if (inUse[i] != 0) continue;
    Saved& entry = saved[i];
    entry = Saved();
    entry.fd = fd_;
    entry.var = var_;
    entry.panned = var_.xoffset != 0 || var_.yoffset != 0;
    if (mode_.pseudoColour) {
      fb_cmap map = {0, 256, entry.red, entry.green, entry.blue, nullptr};
      entry.colormap = ioctl(fd_, FBIOGETCMAP, &map) == 0;
    }
    inUse[i] = 1;
    saved_ = i;
    return;
  }
}

bool FirmwareFramebuffer::Show() {
  // The pattern's rows start at the top-left of the memory: the view is
  // panned there.
  if (var_.xoffset != 0 || var_.yoffset != 0) {
    fb_var_screeninfo panned = var_;
    panned.xoffset = 0;
    panned.yoffset = 0;
    ioctl(fd_, FBIOPAN_DISPLAY, &panned);
  }
  const pelcor::PixelLayout layout = *FramebufferLayout(mode_);
  const std::size_t bytes = static_cast<std::size_t>(fix_.line_length) * var_.yres;
  if (bytes > size_) {
    std::fprintf(stderr, "pelcor: %s is smaller than its mode; it is left as it is\n", name_.c_str());
    return false;
  }
  if (mode_.pseudoColour) return ShowIndexed(layout, bytes);
  pelcor::PatternTarget target =
      pelcor::TrueColourTarget(memory_, Width(), Height(), static_cast<int>(fix_.line_length), layout);
  target.depth = FramebufferDepth(mode_);
  // The framebuffer is the GPU's memory, slow to read: drawn apart and
  // copied in once.
  if (!linux_common::FillWithPattern(target, true)) {
    std::fprintf(stderr, "pelcor: no memory to draw the pattern of %s; it stays black\n", name_.c_str());
    return false;
  }
  return true;
}

bool FirmwareFramebuffer::ShowIndexed(const pelcor::PixelLayout& layout, std::size_t bytes) {
  pelcor::SharedColormap colormap;
  bool drawn = false;
  try {
    std::vector<unsigned char> shadow(bytes);
    pelcor::PatternTarget target = pelcor::TrueColourTarget(shadow.data(), Width(), Height(),
                                                            static_cast<int>(fix_.line_length), layout);
    target.depth = 8;
    drawn = pelcor::RenderPattern(target, &colormap);
    if (drawn) {
      std::vector<std::uint16_t> red(colormap.entries.size());
      std::vector<std::uint16_t> green(red.size());
      std::vector<std::uint16_t> blue(red.size());
      for (std::size_t i = 0; i < red.size(); ++i) {
        // 0x00BBGGRR, each 8-bit channel spread over 16 bits.
        red[i] = static_cast<std::uint16_t>((colormap.entries[i] & 0xFF) * 257);
        green[i] = static_cast<std::uint16_t>(((colormap.entries[i] >> 8) & 0xFF) * 257);
        blue[i] = static_cast<std::uint16_t>(((colormap.entries[i] >> 16) & 0xFF) * 257);
      }
      drawn = PutColormap(fd_, static_cast<std::uint32_t>(red.size()), red.data(), green.data(), blue.data());
      if (drawn) std::memcpy(memory_, shadow.data(), bytes);
    }
  } catch (const std::bad_alloc&) {
    drawn = false;
  }
  if (!drawn) {
    std::memset(memory_, 0, bytes);
    std::fprintf(stderr, "pelcor: the pattern of %s cannot be drawn at 8 bits; it stays black\n",
                 name_.c_str());
    return false;
  }
  if (var_.red.length < 8 && !narrowPaletteSaid_) {
    std::fprintf(stderr,
                 "pelcor: monitor %s: its palette has %u bits a channel: the ramps show its steps, not the "
                 "panel's\n",
                 name_.c_str(), var_.red.length);
    narrowPaletteSaid_ = true;
  }
  return true;
}

FirmwareFramebuffer::~FirmwareFramebuffer() {
  if (saved_ >= 0) {
    PutBack(&saved[saved_]);
    inUse[saved_] = 0;
  }
  if (memory_ != nullptr) munmap(memory_, size_);
  if (fd_ >= 0) close(fd_);
}

}  // namespace console
