#include "app/app.h"
#include "window/pattern_window.h"

HINSTANCE g_instance = nullptr;
PatternWindow* g_mainWindow = nullptr;

namespace {

const char kInstanceMutexName[] = "Pelcorus";

}  // namespace

int CreateMainWindow(HINSTANCE instanceHandle) {
  g_mainWindow = (new PatternWindow)->Reset();
  const RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (g_mainWindow->Create(instanceHandle, primary) == nullptr) {
    return 0;
  }
  // UpdateWindow paints at once, so the pattern is up before the next
  // monitor is visited.
  ShowWindow(g_mainWindow->hwnd, SW_SHOWMAXIMIZED);
  UpdateWindow(g_mainWindow->hwnd);
  return 1;
}

int WINAPI WinMain(HINSTANCE instanceHandle, HINSTANCE, LPSTR, int) {
  g_instance = instanceHandle;

  // Creating the mutex and asking whether it existed is one atomic step, so
  // two copies started together cannot both get past the guard.
  HANDLE instanceMutex = CreateMutexA(nullptr, FALSE, kInstanceMutexName);
  if (instanceMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instanceMutex);
    return 0;
  }

  int exitCode = 0;
  if (CreateMainWindow(instanceHandle)) {
    if (SupportsMultipleMonitors()) {
      CreateMonitorWindows();
    }
    exitCode = g_mainWindow->RunMessageLoop();
    g_mainWindow->Destroy();
  }
  DestroyMonitorWindows();
  delete g_mainWindow;
  g_mainWindow = nullptr;
  if (instanceMutex != nullptr) {
    CloseHandle(instanceMutex);
  }
  return exitCode;
}
