// Helpers for tests that run the program on the simulated desktop.
#ifndef PELCOR_TESTS_SIMULATED_DESKTOP_H
#define PELCOR_TESTS_SIMULATED_DESKTOP_H

#include <windows.h>

#include <string>
#include <vector>

#include "desktop/simulation.h"
#include "window/pattern_window.h"

namespace testing_desktop {

// A machine with the given monitors, whose module has the program's
// resources.
inline desktop::MachineConfig Machine(std::vector<RECT> monitors = {{0, 0, 1920, 1080}},
                                      int bitsPerPixel = 32) {
  desktop::MachineConfig config;
  config.monitors = std::move(monitors);
  config.bitsPerPixel = bitsPerPixel;
  config.resourceScript = PELCOR_RESOURCE_SCRIPT;
  return config;
}

// Runs the program's WinMain with the given scripted input on the machine
// already started, with a show command it must ignore.
inline int RunProgram(const std::vector<desktop::InputEvent>& input) {
  desktop::QueueInput(input);
  char commandLine[] = "";
  return WinMain(softgdi::ModuleInstance(), nullptr, commandLine, SW_SHOWMINIMIZED);
}

// A pattern window over a monitor, shown and painted once, in a class of
// its own registration (a second registration in a process is refused).
struct ShownWindow {
  PatternWindowClass windowClass;
  PatternWindow window;
  explicit ShownWindow(const RECT& monitor)
      : windowClass(softgdi::ModuleInstance()), window(windowClass, monitor) {
    windowClass.Register();
    if (window.Create()) window.Show();
  }
  HWND Handle() const { return window.Handle(); }
  desktop::Image Image() const { return desktop::WindowImage(window.Handle()); }
  // Delivers a WM_PAINT the way the message loop would.
  void Repaint() {
    InvalidateRect(window.Handle(), nullptr, TRUE);
    SendMessageA(window.Handle(), WM_PAINT, 0, 0);
  }
};

inline int Width(const RECT& rect) {
  return rect.right - rect.left;
}
inline int Height(const RECT& rect) {
  return rect.bottom - rect.top;
}

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string Describe(const RECT& rect) {
  return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ")-(" +
         std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// Counts the pixels that differ from `expected(x, y)` and describes the first.
template <typename Expected>
int CountMismatches(const desktop::Image& image, Expected expected, std::string* first) {
  int mismatches = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const COLORREF want = expected(x, y);
      if (image.At(x, y) != want) {
        if (mismatches++ == 0 && first != nullptr) {
          char text[96];
          std::snprintf(text, sizeof(text), "(%d, %d) is %06X, want %06X", x, y,
                        static_cast<unsigned>(image.At(x, y)), static_cast<unsigned>(want));
          *first = text;
        }
      }
    }
  }
  return mismatches;
}

}  // namespace testing_desktop

#endif
