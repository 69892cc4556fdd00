/*
 * Records what each CRTC of a card shows when a SavedCrtcs is made, and sets it back through
 * PutBack for that card or RestoreCrtcs for all of them. Both work on one fixed table shared by
 * every object, in which an entry belongs to the object whose descriptor it holds. Destroying the
 * object only frees its entries and changes nothing on screen, so PutBack has to come first, while
 * the descriptor is still open.
 */
#include "console/saved_crtcs.h"

#include <xf86drm.h>
#include <xf86drmMode.h>

#include <csignal>
#include <cstdint>

namespace console {

namespace {

constexpr int kMostConnectors = 16;

// What one CRTC had, kept where a signal handler can reach it without
// allocating: a fixed table, each entry written whole before it is marked
// in use.
struct Saved {
  int fd = -1;
  std::uint32_t crtc = 0;
  std::uint32_t framebuffer = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool lit = false;
  drmModeModeInfo mode = {};
  std::uint32_t connectors[kMostConnectors] = {};
  int connectorCount = 0;
};
constexpr int kMostCrtcs = 64;
Saved saved[kMostCrtcs];
volatile std::sig_atomic_t inUse[kMostCrtcs] = {};

void PutBackOne(Saved* entry) {
  if (entry->lit && drmModeSetCrtc(entry->fd, entry->crtc, entry->framebuffer, entry->x, entry->y,
                                   entry->connectors, entry->connectorCount, &entry->mode) == 0) {
    return;
  }
  // No framebuffer and no mode turn the CRTC off: the state of one that was dark, and the fallback
  // when the old picture is refused.
  drmModeSetCrtc(entry->fd, entry->crtc, 0, 0, 0, nullptr, 0, nullptr);
}

// The connectors the card drives from `crtcId` now, as the kernel last
// knew them: no connector is probed.
void NoteConnectors(int fd, const drmModeRes& resources, std::uint32_t crtcId, Saved* entry) {
  for (int c = 0; c < resources.count_connectors && entry->connectorCount < kMostConnectors; ++c) {
    drmModeConnector* connector = drmModeGetConnectorCurrent(fd, resources.connectors[c]);
    if (connector == nullptr) continue;
    drmModeEncoder* encoder =
        connector->encoder_id != 0 ? drmModeGetEncoder(fd, connector->encoder_id) : nullptr;
    // A connector names its encoder and the encoder its CRTC, so the match takes both lookups; a
    // connector without an encoder is driven by none.
    if (encoder != nullptr && encoder->crtc_id == crtcId)
      entry->connectors[entry->connectorCount++] = connector->connector_id;
    drmModeFreeEncoder(encoder);
    drmModeFreeConnector(connector);
  }
}

int FreeEntry() {
  for (int i = 0; i < kMostCrtcs; ++i) {
    if (inUse[i] == 0) return i;
  }
  return -1;
}

}  // namespace

void RestoreCrtcs() {
  for (int i = 0; i < kMostCrtcs; ++i) {
    if (inUse[i] != 0) PutBackOne(&saved[i]);
  }
}

SavedCrtcs::SavedCrtcs(int fd) : fd_(fd) {
  drmModeRes* resources = drmModeGetResources(fd);
  if (resources == nullptr) return;
  for (int k = 0; k < resources->count_crtcs; ++k) {
    const int i = FreeEntry();
    // With all 64 entries taken, the remaining CRTCs go unrecorded and are not put back.
    if (i < 0) break;
    drmModeCrtc* crtc = drmModeGetCrtc(fd, resources->crtcs[k]);
    if (crtc == nullptr) continue;
    Saved& entry = saved[i];
    entry = Saved();
    entry.fd = fd;
    entry.crtc = crtc->crtc_id;
    entry.framebuffer = crtc->buffer_id;
    entry.x = crtc->x;
    entry.y = crtc->y;
    // A CRTC with a mode but no framebuffer counts as dark, since there is no picture to return
    // to.
    entry.lit = crtc->mode_valid != 0 && crtc->buffer_id != 0;
    entry.mode = crtc->mode;
    drmModeFreeCrtc(crtc);
    // Only a lit CRTC needs its connectors, as turning one off passes none.
    if (entry.lit) NoteConnectors(fd, *resources, entry.crtc, &entry);
    inUse[i] = 1;
  }
  drmModeFreeResources(resources);
}

SavedCrtcs::~SavedCrtcs() {
  for (int i = 0; i < kMostCrtcs; ++i) {
    if (inUse[i] != 0 && saved[i].fd == fd_) inUse[i] = 0;
  }
}

void SavedCrtcs::PutBack() const {
  for (int i = 0; i < kMostCrtcs; ++i) {
    if (inUse[i] != 0 && saved[i].fd == fd_) PutBackOne(&saved[i]);
  }
}

}  // namespace console
