// The module's strings, icons and cursors, from the resources the software
// GDI reads.
#include <algorithm>
#include <cstring>

#include "state.h"

using desktop::Log;

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
  Log("LoadStringA " + std::to_string(id));
  std::string text;
  // Without room for even the terminator nothing may be written, so this comes before the failure
  // path that empties the buffer.
  if (buffer == nullptr || bufferMax <= 0) return 0;
  if (instance != softgdi::ModuleInstance() || !softgdi::LoadResourceString(id, text)) {
    buffer[0] = '\0';
    return 0;
  }
  // One place is kept for the terminator: "Hello" with bufferMax 4 becomes "Hel" and returns 3.
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  Log("LoadIconA");
  if (instance != softgdi::ModuleInstance() || !softgdi::IsIntResource(name) ||
      !softgdi::HasIcon(softgdi::ResourceId(name)))
    return nullptr;
  // The handle is just a number built from the id: icon 101 gives 0x60065.
  return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x60000 + softgdi::ResourceId(name)));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  Log("LoadCursorA");
  // IDC_ARROW is an integer disguised as a pointer, so the pointers are compared, not text.
  if (instance != nullptr || name != IDC_ARROW) return nullptr;
  return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x70000 + 32512));
}
