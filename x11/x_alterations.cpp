/*
 * Reads the server's colour ramps, modes and transforms into plain facts, then turns them into a
 * list of notices. ReadAlterations gathers the outputs under RefusedByServer before it touches the
 * caller's list, so a refusal leaves that list as it was. The XF86VidMode ramp is read afterwards,
 * since whether it counts depends on the output names found. Nothing is kept between calls.
 */
#include "x11/x_alterations.h"

#include <X11/extensions/Xrandr.h>
#include <X11/extensions/xf86vmode.h>

#include <string>

#include "linux_common/gamma_ramp.h"
#include "linux_common/notice_board.h"
#include "x11/x_display.h"
#include "x11/x_errors.h"

namespace x11 {

namespace {

std::vector<unsigned short> Channel(const unsigned short* entries, int size) {
  return {entries, entries + size};
}

// The result points into `resources` and dies with it. Null when the id is not listed, as for a
// CRTC that has no mode.
const XRRModeInfo* FindMode(const XRRScreenResources* resources, RRMode id) {
  for (int i = 0; i < resources->nmode; ++i) {
    if (resources->modes[i].id == id) return &resources->modes[i];
  }
  return nullptr;
}

RampKind CrtcRamp(Display* display, RRCrtc crtc) {
  XRRCrtcGamma* gamma = XRRGetCrtcGamma(display, crtc);
  if (gamma == nullptr) return RampKind::kUnknown;
  const RampKind kind =
      linux_common::ClassifyRamp(Channel(gamma->red, gamma->size), Channel(gamma->green, gamma->size),
                                 Channel(gamma->blue, gamma->size));
  XRRFreeGamma(gamma);
  return kind;
}

// A transform that cannot be read counts as identity, so a failed query is not taken for scaling.
bool CrtcTransformIsIdentity(Display* display, RRCrtc crtc) {
  XRRCrtcTransformAttributes* attributes = nullptr;
  if (XRRGetCrtcTransform(display, crtc, &attributes) == 0 || attributes == nullptr) return true;
  // Copied out raw before the attributes are freed. The entries are 16.16 fixed point, so 1.0
  // arrives as 65536.
  int matrix[3][3];
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      matrix[row][column] = attributes->currentTransform.matrix[row][column];
  }
  XFree(attributes);
  return IsIdentityTransform(matrix);
}

// The facts of each lit output, in RandR's order. RandR 1.2 at least:
// before it there are no CRTCs to ask.
std::vector<OutputFacts> ReadOutputs(Display* display, int screen) {
  std::vector<OutputFacts> result;
  const int version = RandRVersion(display);
  if (version < 102) return result;
  const bool transforms = version >= 103;
  // Asks for the configuration the server already holds, without making it probe the outputs
  // again; the program repeats this reading while it runs.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, RootWindow(display, screen));
  if (resources == nullptr) return result;
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
    if (output == nullptr) continue;
    // An output without a CRTC, or whose CRTC has no listed mode, ends with a null mode and is
    // passed over, yet still reaches the frees below.
    XRRCrtcInfo* crtc = output->crtc == None ? nullptr : XRRGetCrtcInfo(display, resources, output->crtc);
    const XRRModeInfo* mode = crtc == nullptr ? nullptr : FindMode(resources, crtc->mode);
    if (mode != nullptr) {
      OutputFacts facts;
      facts.name.assign(output->name, static_cast<std::size_t>(output->nameLen));
      facts.ramp = CrtcRamp(display, output->crtc);
      facts.mode = {static_cast<int>(mode->width), static_cast<int>(mode->height)};
      // RandR puts an output's preferred modes first, so when npreferred is above 0 the first
      // entry is one of them.
      const XRRModeInfo* preferred = output->npreferred > 0 ? FindMode(resources, output->modes[0]) : nullptr;
      if (preferred != nullptr) {
        facts.hasPreferred = true;
        facts.preferred = {static_cast<int>(preferred->width), static_cast<int>(preferred->height)};
      }
      facts.identityTransform = !transforms || CrtcTransformIsIdentity(display, output->crtc);
      // The CRTC's size is taken after rotation: a 1920x1080 mode turned by 90 degrees gives
      // 1080x1920, and quarterTurned tells that apart from scaling.
      facts.crtc = {static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
      facts.quarterTurned = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
      result.push_back(facts);
    }
    if (crtc != nullptr) XRRFreeCrtcInfo(crtc);
    XRRFreeOutputInfo(output);
  }
  XRRFreeScreenResources(resources);
  return result;
}

RampKind VidModeRamp(Display* display, int screen) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // Version 2.1 gives 201 and passes; 2.0 gives 200 and the ramp stays unknown.
  if (!XF86VidModeQueryExtension(display, &eventBase, &errorBase) ||
      !XF86VidModeQueryVersion(display, &major, &minor) || major * 100 + minor < 201) {
    return RampKind::kUnknown;
  }
  RampKind kind = RampKind::kUnknown;
  // A server may refuse the ramp to a client it does not trust; it is then
  // unknown.
  RefusedByServer(display, [&] {
    int size = 0;
    // Leaves only the lambda; `kind` keeps kUnknown, as it does when the ramp call fails.
    if (!XF86VidModeGetGammaRampSize(display, screen, &size) || size < 2) return;
    std::vector<unsigned short> red(static_cast<std::size_t>(size));
    std::vector<unsigned short> green(red.size());
    std::vector<unsigned short> blue(red.size());
    if (XF86VidModeGetGammaRamp(display, screen, size, red.data(), green.data(), blue.data())) {
      kind = linux_common::ClassifyRamp(red, green, blue);
    }
  });
  return kind;
}

}  // namespace

bool ReadAlterations(Display* display, int screen, const Visual* visual, int depth,
                     std::vector<Notice>* notices) {
  std::vector<OutputFacts> outputs;
  if (RefusedByServer(display, [&] { outputs = ReadOutputs(display, screen); })) return false;
  notices->clear();
  bool xwayland = false;
  for (const OutputFacts& output : outputs) {
    const std::vector<Notice> found = OutputNotices(output);
    notices->insert(notices->end(), found.begin(), found.end());
    // One Xwayland output is enough to drop the XF86VidMode notice for the whole screen.
    xwayland = xwayland || IsXwaylandOutput(output.name);
  }
  // Xwayland keeps this ramp too, and applies it no more than RandR's.
  if (!xwayland) notices->push_back(VidModeRampNotice(screen, VidModeRamp(display, screen)));
  // Added even when no output is lit, so a successful reading is never empty.
  notices->push_back(linux_common::FewerBitsNotice(
      ColourBits(depth, visual->red_mask, visual->green_mask, visual->blue_mask)));
  return true;
}

}  // namespace x11
