// Changes the display mode from a second process, the way a user does in
// the display settings, so that Windows (here Wine) tells every top-level
// window with WM_DISPLAYCHANGE. Test-only.
//
//   change_display.exe WIDTHxHEIGHT[@TURN] ...
//
// Each argument is one change, made in order: the size in pixels as the
// screen shows it, and optionally the turn in degrees (0, 90, 180, 270).
// Prints one line per change and exits 0 only when every change was made.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Mode {
  DWORD width;
  DWORD height;
  DWORD orientation;
};

bool ParseMode(const char* text, Mode* mode) {
  char* end = nullptr;
  const long width = std::strtol(text, &end, 10);
  if (*end != 'x') return false;
  const long height = std::strtol(end + 1, &end, 10);
  long turn = 0;
  if (*end == '@') turn = std::strtol(end + 1, &end, 10);
  if (*end != '\0' || width <= 0 || height <= 0) return false;
  // DMDO_DEFAULT, DMDO_90, DMDO_180 and DMDO_270 are 0 to 3.
  if (turn < 0 || turn > 270 || turn % 90 != 0) return false;
  mode->orientation = static_cast<DWORD>(turn / 90);
  mode->width = static_cast<DWORD>(width);
  mode->height = static_cast<DWORD>(height);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: change_display.exe WIDTHxHEIGHT[@TURN] ...\n", stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    Mode mode = {};
    if (!ParseMode(argv[i], &mode)) {
      std::fprintf(stderr, "change_display: not a mode: %s\n", argv[i]);
      return 2;
    }
    DEVMODEA settings = {};
    settings.dmSize = sizeof(settings);
    settings.dmPelsWidth = mode.width;
    settings.dmPelsHeight = mode.height;
    settings.dmDisplayOrientation = mode.orientation;
    settings.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYORIENTATION;
    // Not stored: the next start of the display comes up as before.
    const LONG result = ChangeDisplaySettingsExA(nullptr, &settings, nullptr, 0, nullptr);
    std::printf("%s: %ld\n", argv[i], result);
    std::fflush(stdout);
    if (result != DISP_CHANGE_SUCCESSFUL) return 1;
  }
  return 0;
}
