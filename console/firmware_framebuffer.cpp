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
// before it is marked in use. The device is known again by its node, its
// id and the place and size of its memory.
struct Saved {
  char path[64] = {};
  fb_fix_screeninfo fix = {};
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

// Whether `now` describes the device `then` did.
bool SameDevice(const fb_fix_screeninfo& then, const fb_fix_screeninfo& now) {
  for (std::size_t i = 0; i < sizeof then.id; ++i) {
    if (then.id[i] != now.id[i]) return false;
  }
  return then.smem_start == now.smem_start && then.smem_len == now.smem_len;
}

// The node opened, where it still is the device described by `fix`; -1
// otherwise. Safe in a signal handler.
int OpenSame(const char* path, const fb_fix_screeninfo& fix) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  fb_fix_screeninfo now = {};
  if (ioctl(fd, FBIOGET_FSCREENINFO, &now) != 0 || !SameDevice(fix, now)) {
    close(fd);
    return -1;
  }
  return fd;
}

void PutBack(Saved* entry) {
  if (!entry->colormap && !entry->panned) return;
  const int fd = OpenSame(entry->path, entry->fix);
  if (fd < 0) return;
  if (entry->colormap) {
    fb_cmap map = {0,
                   256,
                   const_cast<std::uint16_t*>(entry->red),
                   const_cast<std::uint16_t*>(entry->green),
                   const_cast<std::uint16_t*>(entry->blue),
                   nullptr};
    ioctl(fd, FBIOPUTCMAP, &map);
  }
  if (entry->panned) ioctl(fd, FBIOPAN_DISPLAY, &entry->var);
  close(fd);
}

// The device's memory, mapped while it is drawn in.
class Mapping {
 public:
  Mapping(int fd, std::size_t size) : size_(size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory != MAP_FAILED) memory_ = static_cast<unsigned char*>(memory);
  }
  ~Mapping() {
    if (memory_ != nullptr) munmap(memory_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  unsigned char* Memory() const { return memory_; }

 private:
  unsigned char* memory_ = nullptr;
  std::size_t size_;
};

// A descriptor closed at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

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
  if (path.size() >= sizeof saved[0].path) {
    *why = "cannot keep the state of " + path + ": its name is too long";
    return nullptr;
  }
  const Descriptor fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.Get() < 0) {
    *why = "cannot open " + path + ": " + std::strerror(errno) +
           (errno == EACCES ? " (start it as root, or as a user in the video group)" : "");
    return nullptr;
  }
  if (ioctl(fd.Get(), FBIOGET_FSCREENINFO, &fb->fix_) != 0 ||
      ioctl(fd.Get(), FBIOGET_VSCREENINFO, &fb->var_) != 0) {
    *why = "cannot read the mode of " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::string id(fb->fix_.id, strnlen(fb->fix_.id, sizeof fb->fix_.id));
  if (IsDrmFramebuffer(id, drmFolder)) return nullptr;
  fb->path_ = path;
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
  fb->Remember(fd.Get());
  return fb;
}

void FirmwareFramebuffer::Remember(int fd) {
  for (int i = 0; i < kMostFramebuffers; ++i) {
    if (inUse[i] != 0) continue;
    Saved& entry = saved[i];
    entry = Saved();
    std::memcpy(entry.path, path_.c_str(), path_.size() + 1);
    entry.fix = fix_;
    entry.var = var_;
    entry.panned = var_.xoffset != 0 || var_.yoffset != 0;
    if (mode_.pseudoColour) {
      fb_cmap map = {0, 256, entry.red, entry.green, entry.blue, nullptr};
      entry.colormap = ioctl(fd, FBIOGETCMAP, &map) == 0;
    }
    inUse[i] = 1;
    saved_ = i;
    return;
  }
}

bool FirmwareFramebuffer::Show() {
  // Gone, or another device under its name now: nothing of it to draw.
  const Descriptor fd(OpenSame(path_.c_str(), fix_));
  if (fd.Get() < 0) return false;
  // The pattern's rows start at the top-left of the memory: the view is
  // panned there.
  if (var_.xoffset != 0 || var_.yoffset != 0) {
    fb_var_screeninfo panned = var_;
    panned.xoffset = 0;
    panned.yoffset = 0;
    ioctl(fd.Get(), FBIOPAN_DISPLAY, &panned);
  }
  const pelcor::PixelLayout layout = *FramebufferLayout(mode_);
  const std::size_t bytes = static_cast<std::size_t>(fix_.line_length) * var_.yres;
  if (bytes > fix_.smem_len) {
    std::fprintf(stderr, "pelcor: %s is smaller than its mode; it is left as it is\n", name_.c_str());
    return false;
  }
  const Mapping mapping(fd.Get(), fix_.smem_len);
  if (mapping.Memory() == nullptr) {
    std::fprintf(stderr, "pelcor: cannot map %s: %s\n", name_.c_str(), std::strerror(errno));
    return false;
  }
  if (mode_.pseudoColour) return ShowIndexed(fd.Get(), mapping.Memory(), layout, bytes);
  pelcor::PatternTarget target = pelcor::TrueColourTarget(mapping.Memory(), Width(), Height(),
                                                          static_cast<int>(fix_.line_length), layout);
  target.depth = FramebufferDepth(mode_);
  // The framebuffer is the GPU's memory, slow to read: drawn apart and
  // copied in once.
  if (!linux_common::FillWithPattern(target, true)) {
    std::fprintf(stderr, "pelcor: no memory to draw the pattern of %s; it stays black\n", name_.c_str());
    return false;
  }
  return true;
}

bool FirmwareFramebuffer::ShowIndexed(int fd, unsigned char* memory, const pelcor::PixelLayout& layout,
                                      std::size_t bytes) {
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
      drawn = PutColormap(fd, static_cast<std::uint32_t>(red.size()), red.data(), green.data(), blue.data());
      if (drawn) std::memcpy(memory, shadow.data(), bytes);
    }
  } catch (const std::bad_alloc&) {
    drawn = false;
  }
  if (!drawn) {
    std::memset(memory, 0, bytes);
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
}

}  // namespace console
