// The process entry point of the release exe, which links no C runtime:
// msvcrt.dll is missing on early Windows 95 and the program needs nothing
// from it. The build names this function as the entry point.
#include <windows.h>

#include <cstddef>
#include <new>

extern "C" void WINAPI PelcorProcessEntry() {
  ExitProcess(
      static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT)));
}

// Objects live on the process heap. Without exceptions an allocation that
// fails can only answer null, so the program allocates with new (std::nothrow)
// and checks; the plain operator new is left undefined, and a use of it
// fails to link.
namespace std {
// The tag that new (std::nothrow) passes, which the C++ runtime would define.
const nothrow_t nothrow{};
}  // namespace std
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return HeapAlloc(GetProcessHeap(), 0, size);
}
// Frees what new (std::nothrow) gave; there is deliberately no plain new.
// NOLINTNEXTLINE(misc-new-delete-overloads)
void operator delete(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
// NOLINTNEXTLINE(misc-new-delete-overloads)
void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}

// The compiler turns the zeroing and copying of structures into calls of
// these two, which the C runtime would otherwise provide.
extern "C" void* memset(void* destination, int value, std::size_t count) {
  volatile unsigned char* bytes = static_cast<unsigned char*>(destination);
  while (count-- > 0) *bytes++ = static_cast<unsigned char>(value);
  return destination;
}

extern "C" void* memcpy(void* destination, const void* source, std::size_t count) {
  volatile unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  while (count-- > 0) *to++ = *from++;
  return destination;
}
