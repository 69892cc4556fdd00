#include <windows.h>

#include "app/monitor_windows.h"
#include "window/pattern_window.h"

namespace {

// The mutex that says a copy of the program runs already: each copy would
// cover every monitor, so a second one ends at once.
const char kSingleInstanceMutexName[] = "Pelcorus";

// Serves every pattern window, on every monitor, until one of them ends the
// program, and keeps the windows in line with the monitors meanwhile.
int RunMessageLoop(MonitorWindows* windows) {
  MSG message = {};
  while (GetMessageA(&message, nullptr, 0, 0)) {
    if (message.hwnd == nullptr && message.message == kDisplaysChangedMessage) {
      // Every pattern window passes on the notice of a change, so the
      // notices queued together are one change, served by one pass.
      while (PeekMessageA(&message, nullptr, kDisplaysChangedMessage, kDisplaysChangedMessage, PM_REMOVE)) {
      }
      windows->FollowDisplays();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Creating the mutex and asking whether it existed is one atomic step, so
  // two copies started together cannot both get past the guard.
  HANDLE instanceMutex = CreateMutexA(nullptr, FALSE, kSingleInstanceMutexName);
  if (instanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instanceMutex);
    return 0;
  }

  int exitCode = 0;
  {
    const PatternWindowClass windowClass(instance);
    windowClass.Register();
    MonitorWindows windows(windowClass);
    if (windows.OpenOnPrimary()) {
      windows.CoverOtherMonitors();
      exitCode = RunMessageLoop(&windows);
    }
  }
  if (instanceMutex != nullptr) {
    CloseHandle(instanceMutex);
  }
  return exitCode;
}
