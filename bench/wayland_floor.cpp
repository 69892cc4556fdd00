// The floor for the Wayland front end's start-up time and memory: the least
// Wayland client that covers every output with a picture of its device
// pixels. Per output: one fullscreen xdg_toplevel on that output (set before
// the first commit), one wl_shm buffer of the output's mode after its
// transform, filled once with a plain grey, shown with set_buffer_scale at
// an integer scale or a viewport at a fractional one. No drawing library,
// no pattern, no input. Its windows are titled "Pelcor floor" (app_id
// "pelcor-floor"); the compositor's close ends it with 0, SIGTERM by its
// default action.
//
// With --picture FILE (a binary PPM, as pelcor-render writes), the outputs
// whose device size is the picture's show the picture instead: the tests of
// the Wayland rig use that to put a known picture on screen.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

const char kTitle[] = "Pelcor floor";

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  int modeWidth = 0;
  int modeHeight = 0;
  int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int32_t scale = 1;
  int logicalWidth = 0;
  int logicalHeight = 0;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  bool shown = false;

  bool Rotated() const { return (transform & 1) != 0; }
  int DeviceWidth() const { return Rotated() ? modeHeight : modeWidth; }
  int DeviceHeight() const { return Rotated() ? modeWidth : modeHeight; }
};

struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  zxdg_output_manager_v1* outputManager = nullptr;
  wp_viewporter* viewporter = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  const Picture* picture = nullptr;
  bool closed = false;
};

bool ReadPicture(const char* path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.width >> picture.height >> maxValue;
  if (!in || magic != "P6" || maxValue != 255 || picture.width < 1 || picture.height < 1) return false;
  in.get();  // the one whitespace byte that ends the header
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return static_cast<bool>(in);
}

void OnMode(void* data, wl_output* /*output*/, uint32_t flags, int32_t width, int32_t height,
            int32_t /*refresh*/) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* output = static_cast<Output*>(data);
  output->modeWidth = width;
  output->modeHeight = height;
}

void OnGeometry(void* data, wl_output* /*output*/, int32_t /*x*/, int32_t /*y*/, int32_t /*mmWidth*/,
                int32_t /*mmHeight*/, int32_t /*subpixel*/, const char* /*make*/, const char* /*model*/,
                int32_t transform) {
  static_cast<Output*>(data)->transform = transform;
}

void OnDone(void* /*data*/, wl_output* /*output*/) {}

void OnScale(void* data, wl_output* /*output*/, int32_t factor) {
  static_cast<Output*>(data)->scale = factor;
}

void OnOutputName(void* /*data*/, wl_output* /*output*/, const char* /*name*/) {}
void OnOutputDescription(void* /*data*/, wl_output* /*output*/, const char* /*description*/) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode,       OnDone,
                                            OnScale,    OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* /*data*/, zxdg_output_v1* /*xdgOutput*/, int32_t /*x*/, int32_t /*y*/) {}

void OnLogicalSize(void* data, zxdg_output_v1* /*xdgOutput*/, int32_t width, int32_t height) {
  auto* output = static_cast<Output*>(data);
  output->logicalWidth = width;
  output->logicalHeight = height;
}

void OnXdgOutputDone(void* /*data*/, zxdg_output_v1* /*xdgOutput*/) {}
void OnName(void* /*data*/, zxdg_output_v1* /*xdgOutput*/, const char* /*name*/) {}
void OnDescription(void* /*data*/, zxdg_output_v1* /*xdgOutput*/, const char* /*description*/) {}

const zxdg_output_v1_listener kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnName,
                                                    OnDescription};

void OnPing(void* /*data*/, xdg_wm_base* wmBase, uint32_t serial) {
  xdg_wm_base_pong(wmBase, serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

template <typename Interface>
Interface* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
                uint32_t wanted) {
  return static_cast<Interface*>(
      wl_registry_bind(registry, name, interface, offered < wanted ? offered : wanted));
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    client->compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client->shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client->wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
    xdg_wm_base_add_listener(client->wmBase, &kWmBaseListener, nullptr);
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    client->outputManager =
        Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    client->viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto output = std::make_unique<Output>();
    output->output = Bind<wl_output>(registry, name, &wl_output_interface, version, 2);
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    client->outputs.push_back(std::move(output));
  }
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// One fill of the whole buffer (or the picture's pixels), as XRGB8888.
void Fill(uint32_t* pixels, const Output& output, const Picture* picture) {
  const std::size_t count = static_cast<std::size_t>(output.DeviceWidth()) * output.DeviceHeight();
  if (picture != nullptr && picture->width == output.DeviceWidth() &&
      picture->height == output.DeviceHeight()) {
    const unsigned char* rgb = picture->rgb.data();
    for (std::size_t i = 0; i < count; ++i, rgb += 3) {
      pixels[i] = 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    }
    return;
  }
  // Not zero, which could leave pages untouched: every page is written, as a
  // real picture's would be.
  std::memset(pixels, 0x40, count * 4);
}

wl_buffer* MakeBuffer(const Client& client, const Output& output) {
  const int width = output.DeviceWidth();
  const int height = output.DeviceHeight();
  const std::size_t size = static_cast<std::size_t>(width) * height * 4;
  const int fd = memfd_create("pelcor-floor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  Fill(static_cast<uint32_t*>(pixels), output, client.picture);
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, static_cast<int32_t>(size));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// The buffer covers the output at its device size: an integer scale through
// the buffer scale, any other through a viewport onto the logical size.
void Show(Client& client, Output& output) {
  output.buffer = MakeBuffer(client, output);
  if (output.buffer == nullptr) {
    std::fputs("wayland_floor: no buffer\n", stderr);
    client.closed = true;
    return;
  }
  const int logicalWidth =
      output.logicalWidth > 0 ? output.logicalWidth : output.DeviceWidth() / output.scale;
  const int logicalHeight =
      output.logicalHeight > 0 ? output.logicalHeight : output.DeviceHeight() / output.scale;
  const bool integer = logicalWidth > 0 && logicalHeight > 0 && output.DeviceWidth() % logicalWidth == 0 &&
                       output.DeviceWidth() / logicalWidth * logicalHeight == output.DeviceHeight();
  if (integer) {
    wl_surface_set_buffer_scale(output.surface, output.DeviceWidth() / logicalWidth);
  } else if (client.viewporter != nullptr) {
    wp_viewport* viewport = wp_viewporter_get_viewport(client.viewporter, output.surface);
    wp_viewport_set_destination(viewport, logicalWidth, logicalHeight);
  }
  wl_surface_attach(output.surface, output.buffer, 0, 0);
  wl_surface_damage_buffer(output.surface, 0, 0, output.DeviceWidth(), output.DeviceHeight());
  wl_surface_commit(output.surface);
  output.shown = true;
}

struct ConfigureContext {
  Client* client;
  Output* output;
};

void OnSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* context = static_cast<ConfigureContext*>(data);
  xdg_surface_ack_configure(surface, serial);
  if (context->output->shown) {
    wl_surface_commit(context->output->surface);
  } else {
    Show(*context->client, *context->output);
  }
}

const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* /*data*/, xdg_toplevel* /*toplevel*/, int32_t /*width*/, int32_t /*height*/,
                         wl_array* /*states*/) {}

void OnToplevelClose(void* data, xdg_toplevel* /*toplevel*/) {
  static_cast<Client*>(data)->closed = true;
}

void OnToplevelBounds(void* /*data*/, xdg_toplevel* /*toplevel*/, int32_t /*width*/, int32_t /*height*/) {}
void OnToplevelCapabilities(void* /*data*/, xdg_toplevel* /*toplevel*/, wl_array* /*capabilities*/) {}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                 OnToplevelCapabilities};

}  // namespace

int main(int argc, char** argv) {
  Picture picture;
  if (argc == 3 && std::strcmp(argv[1], "--picture") == 0) {
    if (!ReadPicture(argv[2], picture)) {
      std::fprintf(stderr, "wayland_floor: cannot read the binary PPM %s\n", argv[2]);
      return 2;
    }
  } else if (argc != 1) {
    std::fputs("usage: wayland_floor [--picture FILE.ppm]\n", stderr);
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fputs("wayland_floor: cannot reach the Wayland display\n", stderr);
    return 1;
  }
  Client client;
  client.picture = picture.width > 0 ? &picture : nullptr;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &client);
  wl_display_roundtrip(display);
  if (client.compositor == nullptr || client.shm == nullptr || client.wmBase == nullptr) {
    std::fputs("wayland_floor: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n", stderr);
    return 1;
  }
  for (auto& output : client.outputs) {
    if (client.outputManager == nullptr) break;
    output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(client.outputManager, output->output);
    zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output.get());
  }
  // The outputs' modes, scales and logical sizes, before any window.
  wl_display_roundtrip(display);

  std::vector<std::unique_ptr<ConfigureContext>> contexts;
  for (auto& output : client.outputs) {
    output->surface = wl_compositor_create_surface(client.compositor);
    output->xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, output->surface);
    contexts.push_back(std::make_unique<ConfigureContext>(ConfigureContext{&client, output.get()}));
    xdg_surface_add_listener(output->xdgSurface, &kSurfaceListener, contexts.back().get());
    output->toplevel = xdg_surface_get_toplevel(output->xdgSurface);
    xdg_toplevel_add_listener(output->toplevel, &kToplevelListener, &client);
    xdg_toplevel_set_title(output->toplevel, kTitle);
    xdg_toplevel_set_app_id(output->toplevel, "pelcor-floor");
    xdg_toplevel_set_fullscreen(output->toplevel, output->output);
    wl_surface_commit(output->surface);
  }
  while (!client.closed) {
    if (wl_display_dispatch(display) < 0) {
      std::fputs("wayland_floor: lost the connection to the Wayland display\n", stderr);
      return 1;
    }
  }
  wl_display_disconnect(display);
  return 0;
}
