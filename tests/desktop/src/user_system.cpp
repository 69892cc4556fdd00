// Screen metrics, monitors, and the modules the program looks functions up in.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "state.h"

namespace desktop {

namespace {

// A made-up value that is only compared, never followed: GetModuleHandleA gives it out and
// GetProcAddress recognises it.
HMODULE const kUser32 = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7E000000));

// Index 0 gives 0x50010 and index 1 gives 0x50020, so no monitor has a null handle.
HMONITOR MonitorHandle(int index) {
  return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(0x50000 + 16 * (index + 1)));
}

// Tries the handle of each present monitor. A handle kept from before ChangeDisplays shortened the
// list gives -1.
int MonitorIndex(HMONITOR monitor) {
  const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(monitor);
  const int count = static_cast<int>(TheMachine().config.monitors.size());
  for (int index = 0; index < count; ++index) {
    if (value == reinterpret_cast<std::uintptr_t>(MonitorHandle(index))) return index;
  }
  return -1;
}

// config.primary must be a valid index into a list that is not empty; nothing checks it here.
const RECT& PrimaryMonitor() {
  const MachineConfig& config = TheMachine().config;
  return config.monitors[static_cast<std::size_t>(config.primary)];
}

BOOL WINAPI SimulatedEnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC proc, LPARAM data) {
  Log("EnumDisplayMonitors");
  // Works on a copy, so a callback that changes the displays does not disturb the loop.
  const std::vector<RECT> monitors = TheMachine().config.monitors;
  for (std::size_t index = 0; index < monitors.size(); ++index) {
    RECT rect = monitors[index];
    // The callback gets its own copy of the rectangle and ends the enumeration by returning FALSE.
    if (!proc(MonitorHandle(static_cast<int>(index)), nullptr, &rect, data)) {
      break;
    }
  }
  return TRUE;
}

BOOL WINAPI SimulatedGetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  Log("GetMonitorInfoA");
  const int index = MonitorIndex(monitor);
  // The injected fault is asked for first, so calls with a bad handle or size are counted too. The
  // caller must set cbSize beforehand.
  if (InjectedFailure(Api::GetMonitorInfoA) || index < 0 || info == nullptr ||
      info->cbSize != sizeof(MONITORINFO)) {
    return FALSE;
  }
  const MachineConfig& config = TheMachine().config;
  info->rcMonitor = config.monitors[static_cast<std::size_t>(index)];
  // There is no taskbar in the simulation, so the work area is the whole monitor.
  info->rcWork = info->rcMonitor;
  info->dwFlags = index == config.primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    // tolower is undefined for negative values, which a plain char can hold, hence the casts.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  // True only if both strings ended together: "user32" against "user32.dll" compares the
  // terminator with the dot and differs.
  return *a == *b;
}

}  // namespace

// Right and bottom edges are outside, so on two monitors side by side x = 1024 belongs to the one
// that starts there. The pointer leads into the configuration and does not outlive a change of the
// monitor list.
const RECT* MonitorContaining(int x, int y) {
  for (const RECT& monitor : TheMachine().config.monitors) {
    if (x >= monitor.left && x < monitor.right && y >= monitor.top && y < monitor.bottom) {
      return &monitor;
    }
  }
  return nullptr;
}

int DepthAt(int x, int y) {
  const MachineConfig& config = TheMachine().config;
  for (std::size_t index = 0; index < config.monitors.size(); ++index) {
    const RECT& monitor = config.monitors[index];
    if (x >= monitor.left && x < monitor.right && y >= monitor.top && y < monitor.bottom) {
      // The list of depths may be shorter than that of monitors: with depths {16} and a display of
      // 32, a point on the second monitor gives 32.
      return index < config.monitorBitsPerPixel.size() ? config.monitorBitsPerPixel[index]
                                                       : config.bitsPerPixel;
    }
  }
  return config.bitsPerPixel;
}

void ChangeDisplays(const std::vector<RECT>& monitors, int primary, int bitsPerPixel) {
  Log("ChangeDisplays");
  MachineConfig& config = TheMachine().config;
  config.monitors = monitors;
  config.primary = primary;
  config.bitsPerPixel = bitsPerPixel;
  // Must come before DepthAt is asked below, or windows would get the old depth of their monitor
  // instead of the new common one.
  config.monitorBitsPerPixel.clear();
  std::vector<HWND> notified;
  for (const auto& entry : TheProcess().windows) {
    Window& window = *entry.second;
    window.surface.bitsPerPixel = DepthAt(window.rect.left, window.rect.top);
    // Handles are collected first because a window procedure may create or destroy windows while
    // it handles the message, which would upset a walk over the map.
    notified.push_back(window.handle);
  }
  const RECT& screen = monitors[static_cast<std::size_t>(primary)];
  // Width goes in the low word and height in the high one: 1024 by 768 gives 0x03000400.
  const LPARAM size = static_cast<LPARAM>((screen.right - screen.left) & 0xFFFF) |
                      (static_cast<LPARAM>((screen.bottom - screen.top) & 0xFFFF) << 16);
  for (HWND hwnd : notified) {
    SendMessageA(hwnd, WM_DISPLAYCHANGE, static_cast<WPARAM>(bitsPerPixel), size);
  }
}

InputEvent ChangeDisplaysDuringLoop(std::vector<RECT> monitors, int primary, int bitsPerPixel) {
  // The arguments are captured by value, since the event runs later, when the loop reaches it.
  return RunDuringLoop(
      [monitors, primary, bitsPerPixel] { ChangeDisplays(monitors, primary, bitsPerPixel); });
}

}  // namespace desktop

using namespace desktop;

int WINAPI GetSystemMetrics(int index) {
  const RECT& primary = PrimaryMonitor();
  switch (index) {
    case SM_CXSCREEN:
      return primary.right - primary.left;
    case SM_CYSCREEN:
      return primary.bottom - primary.top;
    default:
      return 0;
  }
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  Log(std::string("GetModuleHandleA ") + (name != nullptr ? name : "(null)"));
  if (name == nullptr) {
    // A null name asks for the program's own module, the one the resource functions accept.
    return softgdi::ModuleInstance();
  }
  if (SameNameIgnoringCase(name, "user32.dll") || SameNameIgnoringCase(name, "user32")) {
    return kUser32;
  }
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  Log(std::string("GetProcAddress ") + (name != nullptr ? name : "(null)"));
  // With hasMonitorApi off, both monitor functions are missing, and the program has to do without
  // them.
  if (module != kUser32 || name == nullptr || !TheMachine().config.hasMonitorApi) {
    return nullptr;
  }
  // Unlike module names, function names must match in case.
  if (std::strcmp(name, "EnumDisplayMonitors") == 0) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SimulatedEnumDisplayMonitors));
  }
  if (std::strcmp(name, "GetMonitorInfoA") == 0) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&SimulatedGetMonitorInfoA));
  }
  return nullptr;
}
