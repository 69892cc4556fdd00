// One monitor's test pattern: a topmost borderless window over the whole
// monitor, showing the pattern its canvas cache holds. Esc, a left click or
// closing the window ends the program's message loop.
#ifndef PELCOR_WINDOW_PATTERN_WINDOW_H
#define PELCOR_WINDOW_PATTERN_WINDOW_H

#include <windows.h>

#include "window/canvas_cache.h"

// Posted to the thread by each pattern window that Windows tells of a
// change of the displays. Windows tells every top-level window, so the
// message loop takes the ones queued together as one change and brings the
// windows in line with the monitors once.
const UINT kDisplaysChangedMessage = WM_APP + 1;

// The window class every pattern window belongs to, and the title they
// show; both names are string resources of the module.
class PatternWindowClass {
 public:
  explicit PatternWindowClass(HINSTANCE instance);
  // Once per process, before the first window is created.
  bool Register() const;

  HINSTANCE Instance() const { return instance_; }
  const char* Name() const { return name_; }
  const char* Title() const { return title_; }

 private:
  static const int kNameMax = 100;
  HINSTANCE instance_;
  char name_[kNameMax];
  char title_[kNameMax];
};

class PatternWindow {
 public:
  PatternWindow(const PatternWindowClass& windowClass, const RECT& monitor);
  // Destroys the window if it still exists.
  ~PatternWindow();
  PatternWindow(const PatternWindow&) = delete;
  PatternWindow& operator=(const PatternWindow&) = delete;

  // Creates the window, hidden, over the monitor; false when it cannot.
  bool Create();
  // Shows it over the whole monitor and paints it at once, so the pattern
  // is up before the caller goes on.
  void Show();
  // Destroys the window, and with it the canvas, if it still exists.
  void Destroy();
  // Covers the monitor at its rectangle now, and paints at once: a window
  // whose monitor changed size draws its pattern anew for the new size, and
  // any window does if the display's depth changed.
  void MoveTo(const RECT& monitor);
  // Destroys the window because its monitor has gone, for good. Unlike a
  // close by the user, this does not end the program.
  void Withdraw();
  const RECT& Monitor() const { return monitor_; }
  // Null once the window is destroyed.
  HWND Handle() const { return hwnd_; }
  // Whether the pattern has been drawn and is kept for the next paints.
  bool HasCanvas() const { return canvas_.IsBuilt(); }

 private:
  // The class registers the window procedure.
  friend class PatternWindowClass;
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnPaint();
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam);
  LRESULT OnLeftButtonDown();
  LRESULT OnDestroy();
  LRESULT OnDisplayChange();
  LRESULT OnFinalMessage(WPARAM wParam, LPARAM lParam);

  const PatternWindowClass& windowClass_;
  RECT monitor_;
  HWND hwnd_;
  // Set once the window is destroyed for want of a monitor.
  bool withdrawing_;
  CanvasCache canvas_;
};

#endif
