/*
 * Turns libdrm's answers about one card into plain records that hold no libdrm pointers; what
 * libdrm hands out is copied and then freed by the function that fetched it. ReadCard gives the
 * changing state, ReadCardFacts the lasting traits, and the gamma readers the colour table of one
 * CRTC. CRTCs are known by their index in the card's list, which is also their bit in
 * possible_crtcs, so the order of that list must be kept.
 */
#include "console/card_report.h"

#include <drm_fourcc.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstring>

namespace console {

namespace {

std::string ConnectorName(const drmModeConnector& connector) {
  // The library returns null for a type it does not know, and a std::string cannot be built from
  // null; such a connector is called "Unknown-1", for example.
  const char* type = drmModeGetConnectorTypeName(connector.connector_type);
  return std::string(type != nullptr ? type : "Unknown") + "-" + std::to_string(connector.connector_type_id);
}

int CrtcIndex(const CardReport& report, std::uint32_t crtcId) {
  for (std::size_t i = 0; i < report.crtcIds.size(); ++i) {
    if (report.crtcIds[i] == crtcId) return static_cast<int>(i);
  }
  return -1;
}

// The CRTC the connector's encoder drives now, and the mode it shows there
// among the connector's own modes.
void ReadLitMode(int fd, const drmModeConnector& connector, const CardReport& card, ConnectorReport* report) {
  // An id of 0 means no encoder is attached. This and the other early returns leave lit and
  // litCrtc at -1, which the plan takes as dark.
  if (connector.encoder_id == 0) return;
  drmModeEncoder* encoder = drmModeGetEncoder(fd, connector.encoder_id);
  if (encoder == nullptr) return;
  const std::uint32_t crtcId = encoder->crtc_id;
  drmModeFreeEncoder(encoder);
  if (crtcId == 0) return;
  drmModeCrtc* crtc = drmModeGetCrtc(fd, crtcId);
  if (crtc == nullptr) return;
  // A CRTC with a valid mode but no framebuffer shows no picture, so it does not count as lit.
  if (crtc->mode_valid != 0 && crtc->buffer_id != 0) {
    for (std::size_t m = 0; m < report->modes.size(); ++m) {
      // Compared by timings because the name and type bits may differ between the CRTC's copy and
      // the connector's list. If no listed mode matches, the connector counts as dark.
      if (SameTimings(report->modes[m], crtc->mode)) {
        report->lit = static_cast<int>(m);
        report->litCrtc = CrtcIndex(card, crtcId);
        break;
      }
    }
  }
  drmModeFreeCrtc(crtc);
}

std::uint32_t PossibleCrtcs(int fd, const drmModeConnector& connector) {
  std::uint32_t possible = 0;
  for (int e = 0; e < connector.count_encoders; ++e) {
    drmModeEncoder* encoder = drmModeGetEncoder(fd, connector.encoders[e]);
    if (encoder == nullptr) continue;
    // The union over the encoders: masks 0b01 and 0b10 give 0b11, so either CRTC will do. An
    // encoder that cannot be read adds nothing.
    possible |= encoder->possible_crtcs;
    drmModeFreeEncoder(encoder);
  }
  return possible;
}

ConnectorReport ReadConnector(int fd, const drmModeConnector& connector, const CardReport& card) {
  ConnectorReport report;
  report.id = connector.connector_id;
  report.modes.assign(connector.modes, connector.modes + connector.count_modes);
  for (int m = 0; m < connector.count_modes; ++m) {
    // The first flagged mode wins: with modes 0 and 3 both flagged, preferred is 0.
    if ((connector.modes[m].type & DRM_MODE_TYPE_PREFERRED) != 0) {
      report.preferred = m;
      break;
    }
  }
  report.possibleCrtcs = PossibleCrtcs(fd, connector);
  ReadLitMode(fd, connector, card, &report);
  return report;
}

// The value of the object's property of that name, if it has one.
std::optional<std::uint64_t> PropertyValue(int fd, std::uint32_t object, std::uint32_t type,
                                           const char* name) {
  drmModeObjectProperties* properties = drmModeObjectGetProperties(fd, object, type);
  if (properties == nullptr) return std::nullopt;
  std::optional<std::uint64_t> value;
  // The test on value asks whether the property was found, not whether it is nonzero, so a
  // property holding 0 also ends the search.
  for (std::uint32_t p = 0; p < properties->count_props && !value; ++p) {
    drmModePropertyRes* property = drmModeGetProperty(fd, properties->props[p]);
    if (property == nullptr) continue;
    if (std::strcmp(property->name, name) == 0) value = properties->prop_values[p];
    drmModeFreeProperty(property);
  }
  drmModeFreeObjectProperties(properties);
  return value;
}

bool IsPrimaryPlane(int fd, std::uint32_t planeId) {
  // An empty optional never equals a value, so a plane whose type cannot be read is not taken as
  // primary.
  return PropertyValue(fd, planeId, DRM_MODE_OBJECT_PLANE, "type") == std::uint64_t{DRM_PLANE_TYPE_PRIMARY};
}

}  // namespace

bool ReadCard(int fd, CardReport* report) {
  *report = CardReport();
  drmModeRes* resources = drmModeGetResources(fd);
  if (resources == nullptr) return false;
  // Filled before the connectors are read, because ReadLitMode looks up its CRTC's index in this
  // list.
  report->crtcIds.assign(resources->crtcs, resources->crtcs + resources->count_crtcs);
  for (int c = 0; c < resources->count_connectors; ++c) {
    drmModeConnector* connector = drmModeGetConnector(fd, resources->connectors[c]);
    if (connector == nullptr) continue;
    // A connector whose state the driver reports as unknown is passed over like a disconnected
    // one.
    if (connector->connection == DRM_MODE_CONNECTED) {
      // Both lists grow together, so that one index finds a connector and its name.
      report->connectors.push_back(ReadConnector(fd, *connector, *report));
      report->names.push_back(ConnectorName(*connector));
    }
    drmModeFreeConnector(connector);
  }
  drmModeFreeResources(resources);
  return true;
}

std::optional<std::vector<LutEntry>> ReadGammaLut(int fd, std::uint32_t crtcId) {
  const std::optional<std::uint64_t> blobId = PropertyValue(fd, crtcId, DRM_MODE_OBJECT_CRTC, "GAMMA_LUT");
  if (!blobId) return std::nullopt;
  std::vector<LutEntry> lut;
  // Blob 0 means no table is set. The empty but present result differs from nullopt, which sends
  // the caller to the legacy ramp.
  if (*blobId == 0) return lut;
  drmModePropertyBlobRes* blob = drmModeGetPropertyBlob(fd, static_cast<std::uint32_t>(*blobId));
  if (blob == nullptr) return std::nullopt;
  const auto* entries = static_cast<const drm_color_lut*>(blob->data);
  // The blob's length is in bytes and an entry takes 8, so 2048 bytes make 256 entries.
  for (std::size_t i = 0; i < blob->length / sizeof(drm_color_lut); ++i) {
    lut.push_back({entries[i].red, entries[i].green, entries[i].blue});
  }
  drmModeFreePropertyBlob(blob);
  return lut;
}

std::optional<std::vector<LutEntry>> ReadLegacyGamma(int fd, std::uint32_t crtcId) {
  drmModeCrtc* crtc = drmModeGetCrtc(fd, crtcId);
  if (crtc == nullptr) return std::nullopt;
  const int size = crtc->gamma_size;
  drmModeFreeCrtc(crtc);
  if (size <= 0) return std::nullopt;
  // Each channel needs room for exactly gamma_size entries: the library fills all three arrays to
  // that length, and the kernel refuses any other size.
  std::vector<std::uint16_t> red(static_cast<std::size_t>(size));
  std::vector<std::uint16_t> green(red.size());
  std::vector<std::uint16_t> blue(red.size());
  if (drmModeCrtcGetGamma(fd, crtcId, static_cast<std::uint32_t>(size), red.data(), green.data(),
                          blue.data()) != 0) {
    return std::nullopt;
  }
  std::vector<LutEntry> ramp;
  for (std::size_t i = 0; i < red.size(); ++i) ramp.push_back({red[i], green[i], blue[i]});
  return ramp;
}

CardFacts ReadCardFacts(int fd) {
  CardFacts facts;
  std::uint64_t value = 0;
  // The return code is tested first because a failed call leaves value as it was; in the next
  // query that could be this one's answer.
  facts.dumbBuffers = drmGetCap(fd, DRM_CAP_DUMB_BUFFER, &value) == 0 && value != 0;
  facts.preferShadow = drmGetCap(fd, DRM_CAP_DUMB_PREFER_SHADOW, &value) == 0 && value != 0;
  drmModeRes* resources = drmModeGetResources(fd);
  const std::vector<std::uint32_t> crtcIds =
      resources != nullptr
          ? std::vector<std::uint32_t>(resources->crtcs, resources->crtcs + resources->count_crtcs)
          : std::vector<std::uint32_t>();
  if (resources != nullptr) drmModeFreeResources(resources);
  std::vector<PrimaryPlane> planes;
  std::vector<std::vector<std::uint32_t>> planeFormats;
  // Without this capability the kernel lists overlay planes only, and no primary plane would be
  // found.
  drmModePlaneRes* planeIds =
      drmSetClientCap(fd, DRM_CLIENT_CAP_UNIVERSAL_PLANES, 1) == 0 ? drmModeGetPlaneResources(fd) : nullptr;
  for (std::uint32_t p = 0; planeIds != nullptr && p < planeIds->count_planes; ++p) {
    drmModePlane* plane = drmModeGetPlane(fd, planeIds->planes[p]);
    if (plane == nullptr) continue;
    if (IsPrimaryPlane(fd, plane->plane_id)) {
      PrimaryPlane primary;
      primary.possibleCrtcs = plane->possible_crtcs;
      for (std::size_t c = 0; c < crtcIds.size(); ++c) {
        // A crtc_id of 0 means the plane is on no CRTC, and primary.crtc then keeps its default.
        if (plane->crtc_id != 0 && crtcIds[c] == plane->crtc_id) primary.crtc = static_cast<int>(c);
      }
      // planes and planeFormats are filled in step, since the index ChoosePrimaryPlane returns for
      // one is used on the other.
      planes.push_back(primary);
      planeFormats.emplace_back(plane->formats, plane->formats + plane->count_formats);
    }
    drmModeFreePlane(plane);
  }
  if (planeIds != nullptr) drmModeFreePlaneResources(planeIds);
  // Each CRTC gets an entry, even without a plane of its own; skipping one would shift the formats
  // of those after it. If the resources could not be read, the list stays empty and Prepare finds
  // no format.
  for (std::size_t c = 0; c < crtcIds.size(); ++c) {
    const int chosen = ChoosePrimaryPlane(planes, static_cast<int>(c));
    facts.primaryFormats.push_back(chosen >= 0 ? planeFormats[static_cast<std::size_t>(chosen)]
                                               : std::vector<std::uint32_t>{DRM_FORMAT_XRGB8888});
  }
  return facts;
}

}  // namespace console
