// What the system does to the pixels past the program, and the lines that
// say so: one notice for each condition of each monitor, and the board that
// says each line once when the condition is found, again when it changes,
// and once more when it ends. The sentences every Linux front end shares
// are written here once; a front end only reports what it reads. Pure, but
// for Say, which writes the lines to standard error.
#ifndef PELCOR_LINUX_COMMON_NOTICE_BOARD_H
#define PELCOR_LINUX_COMMON_NOTICE_BOARD_H

#include <map>
#include <string>
#include <vector>

#include "linux_common/gamma_ramp.h"

namespace linux_common {

// One condition of one monitor: `key` names the condition and the monitor
// (empty: nothing can be told, and nothing is said); `line` is said while
// it holds (empty while it does not), `endLine` once it no longer does.
struct Notice {
  std::string key;
  std::string line;
  std::string endLine;
};

class NoticeBoard {
 public:
  // Takes every notice as it is now and returns the lines to say: a line
  // when its condition is found or changes, the end line when it ends. A
  // condition no longer listed (its monitor gone, its ramp unknown) is
  // forgotten without a word.
  std::vector<std::string> Update(const std::vector<Notice>& now);
  // The same, said on standard error.
  void Say(const std::vector<Notice>& now);

 private:
  std::map<std::string, std::string> said_;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// "1920x1080".
std::string SizeText(PixelSize size);

// The sentences. `who` names the monitor as the program's other lines do:
// "monitor card0 HDMI-A-1", "output DP-1", "screen 0".

// A mode that is not the monitor's own, which its scaler smears; nothing
// where no native mode is known (a side of 0).
Notice NativeModeNotice(const std::string& who, PixelSize mode, PixelSize native);

// Which gamma table a line speaks of, in the words of the lines: "a gamma
// LUT is loaded on its CRTC", "the gamma LUT is linear again".
struct GammaTable {
  const char* loaded;
  const char* name;
};
// Nothing for a table that tells nothing (kUnknown).
Notice GammaNotice(const std::string& who, const GammaTable& table, RampKind kind);

// A display of fewer than 24 bits a pixel, whose steps the ramps show.
Notice FewerBitsNotice(int bits);

}  // namespace linux_common

#endif
