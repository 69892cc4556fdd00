#include "x11/alterations.h"

#include <string>
#include <utility>

namespace x11 {

namespace {

std::string Size(const ModeSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

int PopCount(unsigned long bits) {
  int count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

}  // namespace

bool IsIdentityTransform(const int matrix[3][3]) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (matrix[row][column] != (row == column ? 65536 : 0)) return false;
    }
  }
  return true;
}

bool ScaledByServer(const OutputFacts& output) {
  const int width = output.quarterTurned ? output.mode.height : output.mode.width;
  const int height = output.quarterTurned ? output.mode.width : output.mode.height;
  return !output.identityTransform || output.crtc.width != width || output.crtc.height != height;
}

int ColourBits(int depth, unsigned long redMask, unsigned long greenMask, unsigned long blueMask) {
  const unsigned long masks = redMask | greenMask | blueMask;
  return masks != 0 ? PopCount(masks) : depth;
}

bool IsXwaylandOutput(const std::string& name) {
  return name.rfind("XWAYLAND", 0) == 0;
}

std::vector<Notice> OutputNotices(const OutputFacts& output) {
  const std::string monitor = "pelcor: monitor " + output.name;
  std::vector<Notice> notices;
  if (IsXwaylandOutput(output.name)) {
    notices.push_back({"xwayland " + output.name,
                       monitor +
                           " is shown through Xwayland: the compositor may resample the picture; the Wayland "
                           "program is exact there (run pelcor with WAYLAND_DISPLAY set)",
                       ""});
  } else if (output.ramp != RampKind::Unknown) {
    notices.push_back({"ramp " + output.name,
                       output.ramp == RampKind::Altered
                           ? monitor +
                                 ": a gamma ramp is loaded (a night light or a calibration): it tints the "
                                 "whites and bends the grey steps"
                           : "",
                       monitor + ": the gamma ramp is linear again"});
  }
  if (output.hasPreferred) {
    const bool native =
        output.mode.width == output.preferred.width && output.mode.height == output.preferred.height;
    notices.push_back({"mode " + output.name,
                       native ? ""
                              : monitor + ": the mode is " + Size(output.mode) + ", not the native " +
                                    Size(output.preferred) +
                                    ": the monitor scales the pattern and smears its one-pixel lines",
                       monitor + ": back at the native mode " + Size(output.preferred)});
  }
  notices.push_back({"scaled " + output.name,
                     ScaledByServer(output) ? monitor + ": the X server scales the picture (" +
                                                  Size(output.crtc) + " shown in a " + Size(output.mode) +
                                                  " mode): its one-pixel lines are resampled"
                                            : "",
                     monitor + ": the X server no longer scales the picture"});
  return notices;
}

Notice VidModeRampNotice(int screen, RampKind ramp) {
  const std::string name = "pelcor: screen " + std::to_string(screen);
  if (ramp == RampKind::Unknown) return {};
  return {"vidmode " + std::to_string(screen),
          ramp == RampKind::Altered ? name +
                                          ": an XF86VidMode gamma ramp is loaded (a night light or a "
                                          "calibration): it tints the whites and bends the grey steps"
                                    : "",
          name + ": the XF86VidMode gamma ramp is linear again"};
}

Notice ColourBitsNotice(int bits) {
  return {"bits",
          bits < 24 ? "pelcor: the display has " + std::to_string(bits) +
                          " bits a pixel: the ramps show its steps, not the panel's"
                    : "",
          ""};
}

std::vector<std::string> NoticeBoard::Update(const std::vector<Notice>& now) {
  std::vector<std::string> lines;
  std::map<std::string, std::string> said;
  for (const Notice& notice : now) {
    if (notice.key.empty()) continue;
    const auto before = said_.find(notice.key);
    const std::string was = before == said_.end() ? "" : before->second;
    if (notice.line != was) {
      if (!notice.line.empty()) {
        lines.push_back(notice.line);
      } else if (!notice.endLine.empty()) {
        lines.push_back(notice.endLine);
      }
    }
    said[notice.key] = notice.line;
  }
  said_ = std::move(said);
  return lines;
}

}  // namespace x11
