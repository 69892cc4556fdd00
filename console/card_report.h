// What one DRM card reports: its CRTCs and its connected connectors, read
// into the plain records the plan works on.
#ifndef PELCOR_CONSOLE_CARD_REPORT_H
#define PELCOR_CONSOLE_CARD_REPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/alterations.h"
#include "console/connector_plan.h"
#include "console/scanout_format.h"

namespace console {

struct CardReport {
  std::vector<std::uint32_t> crtcIds;       // by CRTC index, as possible_crtcs counts them
  std::vector<ConnectorReport> connectors;  // the connected ones, in the card's order
  std::vector<std::string> names;           // each connector's name, such as "HDMI-A-1"
};

// Probes every connector, as a hotplug asks. False, with errno set, when
// the card's resources cannot be read at all.
bool ReadCard(int fd, CardReport* report);

// What the CRTC's GAMMA_LUT holds: nothing where the driver has no such
// property or it cannot be read, an empty table where none is set.
std::optional<std::vector<LutEntry>> ReadGammaLut(int fd, std::uint32_t crtcId);

// The CRTC's legacy gamma ramp, which a driver without GAMMA_LUT may still
// apply: nothing where it has none (a size of 0) or it cannot be read.
std::optional<std::vector<LutEntry>> ReadLegacyGamma(int fd, std::uint32_t crtcId);

// What a card is, read once when it is taken: whether it makes dumb buffers,
// whether it would rather they were drawn off-screen and copied in once
// (its scan-out memory slow to read), and for each CRTC the formats its
// primary plane scans out.
struct CardFacts {
  bool dumbBuffers = false;
  bool preferShadow = false;
  std::vector<std::vector<std::uint32_t>> primaryFormats;  // by CRTC index
};

// Sets the client capabilities the program uses (universal planes), once,
// and reads the facts. Where the card lists no planes, a CRTC's formats
// are the one every driver's dumb buffers take.
CardFacts ReadCardFacts(int fd);

}  // namespace console

#endif
