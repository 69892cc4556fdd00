/*
 * Turns readings of modes, gamma tables and colour depth into notices, and prints only what
 * changed since the last round. The notice builders give a condition the same key each time and
 * leave its line empty while it does not hold. Update compares lines by key with those kept in
 * said_, so each call must list every condition still watched.
 */
#include "linux_common/notice_board.h"

#include <cstdio>
#include <utility>

namespace linux_common {

std::vector<std::string> NoticeBoard::Update(const std::vector<Notice>& now) {
  std::vector<std::string> lines;
  std::map<std::string, std::string> said;
  for (const Notice& notice : now) {
    if (notice.key.empty()) continue;
    const auto before = said_.find(notice.key);
    const std::string was = before == said_.end() ? std::string() : before->second;
    // An unseen key counts as an empty line, so a condition that does not hold at first look says
    // nothing, not even its end line.
    if (notice.line != was) {
      if (!notice.line.empty()) {
        lines.push_back(notice.line);
      } else if (!notice.endLine.empty()) {
        lines.push_back(notice.endLine);
      }
    }
    said[notice.key] = notice.line;
  }
  // Replaced whole, not merged: a key left out of this round is dropped, and its line is said
  // afresh if it comes back.
  said_ = std::move(said);
  return lines;
}

void NoticeBoard::Say(const std::vector<Notice>& now) {
  const std::vector<std::string> lines = Update(now);
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  if (!lines.empty()) std::fflush(stderr);
}

std::string SizeText(PixelSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

Notice NativeModeNotice(const std::string& who, PixelSize mode, PixelSize native) {
  // The empty key makes Update skip this notice.
  if (native.width <= 0 || native.height <= 0) return {};
  const std::string subject = "pelcor: " + who;
  Notice notice;
  notice.key = "mode " + who;
  if (mode.width != native.width || mode.height != native.height) {
    notice.line = subject + ": the mode is " + SizeText(mode) + ", not the native " + SizeText(native) +
                  ": the monitor scales the pattern and smears its one-pixel lines";
  }
  notice.endLine = subject + ": back at the native mode " + SizeText(native);
  return notice;
}

Notice GammaNotice(const std::string& who, const GammaTable& table, RampKind kind) {
  if (kind == RampKind::kUnknown) return {};
  const std::string subject = "pelcor: " + who;
  Notice notice;
  // The table's name is part of the key, so two tables of one monitor are tracked apart.
  notice.key = std::string(table.name) + " " + who;
  if (kind == RampKind::kAltered) {
    notice.line = subject + ": " + table.loaded +
                  " (a night light or a calibration): it tints the whites and bends the grey steps";
  }
  notice.endLine = subject + ": " + table.name + " is linear again";
  return notice;
}

Notice FewerBitsNotice(int bits) {
  const std::string depth = "pelcor: the screen has " + std::to_string(bits) + " bits a pixel";
  Notice notice;
  notice.key = "bits";
  // 16 bits sets the line; 24 or 32 leaves it empty, so the end line follows only an earlier lower
  // depth.
  if (bits < 24) notice.line = depth + ": the ramps show its steps, not the panel's";
  notice.endLine = depth + " again";
  return notice;
}

}  // namespace linux_common
