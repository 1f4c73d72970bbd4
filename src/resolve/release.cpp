// glibc hands back free pages inside its heap on request; other C libraries are left as they are.
#include "resolve/release.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vornik::resolve {

void release_freed_memory(std::size_t reference_count) {
#if defined(__GLIBC__)
  // Below this the freed lists are a few MB, and a trim's sweep of the heap costs more than it returns.
  constexpr std::size_t kLargeResolution = std::size_t{1} << 18;
  if (reference_count >= kLargeResolution) malloc_trim(0);
#else
  (void)reference_count;
#endif
}

}  // namespace vornik::resolve
