// The floor for the console front end's start-up time and memory: the least
// program that covers every monitor of /dev/dri/card0 through KMS. For each
// connected connector: its preferred mode (else its first), a CRTC its
// encoders can drive that no other connector took, one dumb buffer of the
// mode's size in XRGB8888 filled once with a plain grey, and one
// drmModeSetCrtc. Before the first monitor lights, every event device is
// opened, as a program that ends on Esc must have its keyboards open by
// then (a key pressed before an open is lost). No seat, no VT handling and
// no drawing library: the first opener of a card is its master, which is
// all this needs. It
// then waits for SIGTERM or SIGINT and exits 0; closing the card gives the
// monitors back to the kernel's console.
//
// With --picture FILE (a binary PPM, as pelcor-render writes; repeatable),
// the monitors whose mode size is a picture's show that picture instead: the
// tests of the console rig use that to put a known picture on screen.
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgb;
};

bool ReadPpm(const char* path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  unsigned maxval = 0;
  in >> magic >> picture.width >> picture.height >> maxval;
  in.get();
  if (!in || magic != "P6" || maxval != 255) return false;
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return static_cast<size_t>(in.gcount()) == picture.rgb.size();
}

// Fills one mapped XRGB8888 buffer: the picture of its size if there is one.
void Fill(uint8_t* pixels, uint32_t pitch, unsigned width, unsigned height,
          const std::vector<Picture>& pictures) {
  const Picture* picture = nullptr;
  for (const Picture& p : pictures) {
    if (p.width == width && p.height == height) picture = &p;
  }
  for (unsigned y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
    if (picture == nullptr) {
      for (unsigned x = 0; x < width; ++x) row[x] = 0x00808080u;
      continue;
    }
    const unsigned char* rgb = picture->rgb.data() + static_cast<size_t>(y) * width * 3;
    for (unsigned x = 0; x < width; ++x) {
      row[x] = (uint32_t{rgb[3 * x]} << 16) | (uint32_t{rgb[3 * x + 1]} << 8) | rgb[3 * x + 2];
    }
  }
}

// A CRTC that one of the connector's encoders can drive and that is not in
// `taken` (a bit per CRTC index), or -1.
int FreeCrtc(int fd, const drmModeRes* resources, const drmModeConnector* connector, uint32_t taken) {
  for (int e = 0; e < connector->count_encoders; ++e) {
    drmModeEncoder* encoder = drmModeGetEncoder(fd, connector->encoders[e]);
    if (encoder == nullptr) continue;
    const uint32_t possible = encoder->possible_crtcs;
    drmModeFreeEncoder(encoder);
    for (int c = 0; c < resources->count_crtcs; ++c) {
      if ((possible & (1u << c)) != 0 && (taken & (1u << c)) == 0) return c;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Picture> pictures;
  for (int i = 1; i < argc; ++i) {
    Picture picture;
    if (std::strcmp(argv[i], "--picture") != 0 || i + 1 == argc || !ReadPpm(argv[++i], picture)) {
      std::fputs("usage: console_floor [--picture FILE.ppm]...\n", stderr);
      return 2;
    }
    pictures.push_back(std::move(picture));
  }
  // Blocked before anything is shown, so that a signal sent as soon as the
  // monitors are set is waited for rather than fatal.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);

  const int fd = open("/dev/dri/card0", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::perror("console_floor: /dev/dri/card0");
    return 1;
  }
  std::vector<int> inputs;
  glob_t events = {};
  if (glob("/dev/input/event[0-9]*", 0, nullptr, &events) == 0) {
    for (std::size_t i = 0; i < events.gl_pathc; ++i) {
      const int input = open(events.gl_pathv[i], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (input >= 0) inputs.push_back(input);
    }
  }
  globfree(&events);
  drmModeRes* resources = drmModeGetResources(fd);
  if (resources == nullptr) {
    std::perror("console_floor: drmModeGetResources");
    return 1;
  }
  uint32_t taken = 0;
  int status = 0;
  for (int i = 0; i < resources->count_connectors; ++i) {
    drmModeConnector* connector = drmModeGetConnector(fd, resources->connectors[i]);
    if (connector == nullptr) continue;
    if (connector->connection != DRM_MODE_CONNECTED || connector->count_modes == 0) {
      drmModeFreeConnector(connector);
      continue;
    }
    drmModeModeInfo mode = connector->modes[0];
    for (int m = 0; m < connector->count_modes; ++m) {
      if ((connector->modes[m].type & DRM_MODE_TYPE_PREFERRED) != 0) {
        mode = connector->modes[m];
        break;
      }
    }
    const int crtc = FreeCrtc(fd, resources, connector, taken);
    drm_mode_create_dumb create = {};
    create.width = mode.hdisplay;
    create.height = mode.vdisplay;
    create.bpp = 32;
    uint32_t fb = 0;
    drm_mode_map_dumb map = {};
    bool ok = crtc >= 0 && drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &create) == 0;
    ok = ok && drmModeAddFB(fd, mode.hdisplay, mode.vdisplay, 24, 32, create.pitch, create.handle, &fb) == 0;
    map.handle = create.handle;
    ok = ok && drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &map) == 0;
    void* pixels = ok ? mmap(nullptr, create.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                             static_cast<off_t>(map.offset))
                      : MAP_FAILED;
    if (pixels != MAP_FAILED) {
      Fill(static_cast<uint8_t*>(pixels), create.pitch, mode.hdisplay, mode.vdisplay, pictures);
      munmap(pixels, create.size);
      uint32_t id = connector->connector_id;
      ok = drmModeSetCrtc(fd, resources->crtcs[crtc], fb, 0, 0, &id, 1, &mode) == 0;
      taken |= 1u << crtc;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "console_floor: connector %u: %s\n", connector->connector_id,
                   std::strerror(errno));
      status = 1;
    }
    drmModeFreeConnector(connector);
  }
  drmModeFreeResources(resources);
  int signal = 0;
  sigwait(&ending, &signal);
  close(fd);
  return status;
}
