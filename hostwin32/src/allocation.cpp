// The program allocates only with new (std::nothrow), whose failure it must
// handle; this replacement lets a test make any such allocation fail. The
// memory comes from the plain operator new, so the plain delete that frees
// it is its match.
#include <new>

#include "hostwin32/simulation.h"
#include "state.h"

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (hostwin32::InjectedFailure(hostwin32::Api::NothrowNew)) {
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
