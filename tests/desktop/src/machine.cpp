// The simulated machine and process, fault injection and the call log.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "state.h"

namespace desktop {

namespace {

Machine g_machine;
std::unique_ptr<Process> g_process = std::make_unique<Process>();

softgdi::Settings GdiSettings(const MachineConfig& config) {
  softgdi::Settings settings;
  settings.bitsPerPixel = config.bitsPerPixel;
  settings.markApproximatePixels = config.markApproximatePixels;
  settings.resourceScript = config.resourceScript;
  settings.resourceFiles = config.resourceFiles;
  return settings;
}

}  // namespace

Machine& TheMachine() {
  return g_machine;
}
Process& TheProcess() {
  return *g_process;
}

void StartMachine(const MachineConfig& config) {
  g_machine = Machine();
  g_machine.config = config;
  g_process = std::make_unique<Process>();
  ForgetLiveAllocations();
  softgdi::Configure(GdiSettings(config));
  AttachToGdi();
  softgdi::DropAllObjects();
}

void StartNewProcess() {
  for (const auto& handle : g_process->kernelHandles) {
    auto mutex = g_machine.mutexes.find(handle.second);
    if (mutex != g_machine.mutexes.end() && --mutex->second.references <= 0) {
      g_machine.mutexes.erase(mutex);
    }
  }
  g_process = std::make_unique<Process>();
  ForgetLiveAllocations();
  softgdi::DropAllObjects();
}

void HoldMutexInOtherProcess(const std::string& name) {
  ++g_machine.mutexes[name].references;
}

int OpenKernelHandles() {
  return static_cast<int>(g_process->kernelHandles.size());
}

void Log(const std::string& entry) {
  g_process->callLog.push_back(entry);
}

std::string LogLine(const char* name, std::initializer_list<int> arguments) {
  std::string line = name;
  for (int argument : arguments) line += " " + std::to_string(argument);
  return line;
}

std::string ColorText(COLORREF color) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(color));
  return text;
}

const std::vector<std::string>& CallLog() {
  return g_process->callLog;
}
void ClearCallLog() {
  g_process->callLog.clear();
}
std::vector<std::string> CallsMatching(const std::string& fragment) {
  std::vector<std::string> matches;
  for (const std::string& entry : g_process->callLog) {
    if (entry.find(fragment) != std::string::npos) {
      matches.push_back(entry);
    }
  }
  return matches;
}

const char* ApiName(Api api) {
  switch (api) {
    case Api::CreateMutexA:
      return "CreateMutexA";
    case Api::CreateWindowExA:
      return "CreateWindowExA";
    case Api::CreateCompatibleDC:
      return "CreateCompatibleDC";
    case Api::CreateCompatibleBitmap:
      return "CreateCompatibleBitmap";
    case Api::CreatePalette:
      return "CreatePalette";
    case Api::LoadBitmapA:
      return "LoadBitmapA";
    case Api::GetMonitorInfoA:
      return "GetMonitorInfoA";
    case Api::CreatePen:
      return "CreatePen";
    case Api::CreateSolidBrush:
      return "CreateSolidBrush";
    case Api::CreateBrushIndirect:
      return "CreateBrushIndirect";
    case Api::NothrowNew:
      return "new (std::nothrow)";
  }
  return "?";
}

void FailCall(Api api, int nth) {
  g_process->failingCalls[api].push_back(nth);
}
void FailEveryCall(Api api) {
  g_process->failEvery[api] = true;
}
int CallCount(Api api) {
  return g_process->callCounts[api];
}

bool InjectedFailure(Api api) {
  // Allocations can come before the process exists, during static start-up.
  if (g_process == nullptr) {
    return false;
  }
  const int call = ++g_process->callCounts[api];
  if (g_process->failEvery[api]) {
    return true;
  }
  const std::vector<int>& failing = g_process->failingCalls[api];
  return std::find(failing.begin(), failing.end(), call) != failing.end();
}

InputEvent PressKey(int monitor, WPARAM key) {
  return {InputKind::Key, monitor, key, nullptr};
}
InputEvent ClickLeft(int monitor) {
  return {InputKind::LeftClick, monitor, 0, nullptr};
}
InputEvent CloseWithAltF4(int monitor) {
  return {InputKind::Close, monitor, 0, nullptr};
}
InputEvent Repaint(int monitor) {
  return {InputKind::Repaint, monitor, 0, nullptr};
}
InputEvent RunDuringLoop(std::function<void()> call) {
  return {InputKind::Call, -1, 0, std::move(call)};
}

void QueueInput(const std::vector<InputEvent>& events) {
  g_process->input.insert(g_process->input.end(), events.begin(), events.end());
}
bool LoopStarved() {
  return g_process->loopStarved;
}
int UndeliveredInput() {
  return g_process->undeliveredInput;
}

}  // namespace desktop

using desktop::TheMachine;
using desktop::TheProcess;

DWORD WINAPI GetLastError() {
  return TheProcess().lastError;
}
void WINAPI SetLastError(DWORD error) {
  TheProcess().lastError = error;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
  desktop::Log("CreateMutexA");
  if (desktop::InjectedFailure(desktop::Api::CreateMutexA)) {
    SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
    return nullptr;
  }
  const std::string key = name != nullptr ? name : "";
  auto& mutexes = TheMachine().mutexes;
  const bool existed = !key.empty() && mutexes.count(key) != 0;
  ++mutexes[key].references;
  desktop::Process& process = TheProcess();
  const std::uintptr_t handle = process.nextKernelHandle += 4;
  process.kernelHandles[handle] = key;
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(handle);
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
  desktop::Log("OpenMutexA");
  const std::string key = name != nullptr ? name : "";
  auto& mutexes = TheMachine().mutexes;
  if (mutexes.count(key) == 0) {
    SetLastError(2);  // ERROR_FILE_NOT_FOUND
    return nullptr;
  }
  ++mutexes[key].references;
  desktop::Process& process = TheProcess();
  const std::uintptr_t handle = process.nextKernelHandle += 4;
  process.kernelHandles[handle] = key;
  return reinterpret_cast<HANDLE>(handle);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  desktop::Log("CloseHandle");
  desktop::Process& process = TheProcess();
  auto found = process.kernelHandles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == process.kernelHandles.end()) {
    SetLastError(6);  // ERROR_INVALID_HANDLE
    return FALSE;
  }
  auto mutex = TheMachine().mutexes.find(found->second);
  if (mutex != TheMachine().mutexes.end() && --mutex->second.references <= 0) {
    TheMachine().mutexes.erase(mutex);
  }
  process.kernelHandles.erase(found);
  return TRUE;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  desktop::Log("GetVersionExA");
  const desktop::MachineConfig& config = TheMachine().config;
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || config.versionQueryFails) {
    return FALSE;
  }
  info->dwMajorVersion = config.majorVersion;
  info->dwMinorVersion = config.minorVersion;
  info->dwBuildNumber = 0;
  info->dwPlatformId = config.majorVersion >= 5 ? 2 : 1;
  info->szCSDVersion[0] = '\0';
  return TRUE;
}

// The program allocates only with new (std::nothrow), whose failure it must
// handle; this replacement lets a test make any such allocation fail, and
// keeps each block it gives until delete frees it, so that a test can see
// what a run left behind. It lives here, beside the fault injection, because
// this file is linked into every program that uses the layer: in a file of
// its own, a sanitizer's runtime would define the functions first and the
// file would not be linked. The plain new and delete are replaced too, both
// on malloc and free, so that every delete matches its new whichever of them
// gave the block.
namespace {

// The blocks new (std::nothrow) gave that delete has not yet freed. A fixed
// table: delete consults it, so it must not allocate itself.
std::mutex g_blocksLock;
void* g_liveBlocks[4096];
std::size_t g_liveBlockCount = 0;
// Blocks given once the table was full, never forgotten, so that the count
// can never read 0 for a run that leaked.
std::size_t g_untrackedBlocks = 0;

void Remember(void* block) {
  const std::lock_guard<std::mutex> hold(g_blocksLock);
  if (g_liveBlockCount < sizeof(g_liveBlocks) / sizeof(g_liveBlocks[0])) {
    g_liveBlocks[g_liveBlockCount++] = block;
  } else {
    ++g_untrackedBlocks;
  }
}

void Forget(void* block) {
  const std::lock_guard<std::mutex> hold(g_blocksLock);
  for (std::size_t i = 0; i < g_liveBlockCount; ++i) {
    if (g_liveBlocks[i] == block) {
      g_liveBlocks[i] = g_liveBlocks[--g_liveBlockCount];
      return;
    }
  }
}

void* Allocate(std::size_t size) noexcept {
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

int desktop::LiveAllocations() {
  const std::lock_guard<std::mutex> hold(g_blocksLock);
  return static_cast<int>(g_liveBlockCount + g_untrackedBlocks);
}

void desktop::ForgetLiveAllocations() {
  const std::lock_guard<std::mutex> hold(g_blocksLock);
  g_liveBlockCount = 0;
  g_untrackedBlocks = 0;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (desktop::InjectedFailure(desktop::Api::NothrowNew)) {
    return nullptr;
  }
  void* block = Allocate(size);
  if (block != nullptr) Remember(block);
  return block;
}

void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = Allocate(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  Forget(block);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
