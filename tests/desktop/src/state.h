// Internal state of the simulated machine and process, built on the
// software GDI's own.
#ifndef DESKTOP_STATE_H
#define DESKTOP_STATE_H

#include <windows.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/simulation.h"
#include "softgdi/internals.h"

namespace desktop {

struct WindowClass {
  std::string name;
  WNDCLASSEXA info;
};

struct Window {
  HWND handle = nullptr;
  std::string className;
  std::string title;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect = {0, 0, 0, 0};
  bool visible = false;
  bool maximized = false;
  bool destroying = false;
  bool needsPaint = false;
  bool needsErase = false;
  LONG_PTR userData = 0;
  std::thread::id thread;
  softgdi::Surface surface;
};

struct MessageQueue {
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
};

struct KernelMutex {
  int references = 0;
};

struct Machine {
  MachineConfig config;
  std::map<std::string, KernelMutex> mutexes;
};

// A process's GDI objects live in the software GDI, which drops them all
// when a new process starts.
struct Process {
  std::map<std::string, WindowClass> classes;  // keyed by upper-case name
  std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::uintptr_t nextWindowHandle = 0x20000;

  std::map<std::thread::id, MessageQueue> queues;
  std::deque<InputEvent> input;
  bool loopStarved = false;
  int undeliveredInput = 0;

  std::map<std::uintptr_t, std::string> kernelHandles;  // handle -> mutex name
  std::uintptr_t nextKernelHandle = 0x30000;
  DWORD lastError = 0;

  std::map<Api, int> callCounts;
  std::map<Api, std::vector<int>> failingCalls;
  std::map<Api, bool> failEvery;

  std::vector<std::string> callLog;
};

// Makes the software GDI report to this desktop.
void AttachToGdi();

Machine& TheMachine();
Process& TheProcess();

void Log(const std::string& entry);
// "Name 1 2 3 4", for the call log.
std::string LogLine(const char* name, std::initializer_list<int> arguments);
// A colour as eight hex digits, flags included: "020000FF".
std::string ColorText(COLORREF color);
// Counts the call and tells whether an injected fault makes it fail.
bool InjectedFailure(Api api);
// Drops the record of live allocations, when a process ends.
void ForgetLiveAllocations();

Window* LookUpWindow(HWND hwnd);
const RECT* MonitorContaining(int x, int y);
// The colour depth of the monitor that holds the point, else the display's.
int DepthAt(int x, int y);

}  // namespace desktop

#endif
