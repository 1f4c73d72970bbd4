/*
 * Every request here goes through ask_twice, which returns the first attempt when it succeeds;
 * otherwise it calls note_refusal and give_back, then returns the second attempt, null or not.
 * Each lambda turns its call's failure value into nullptr, which is how ask_twice tells a refusal.
 */
#include "core/memory_system.hpp"

#include <sys/mman.h>

#include <cstdlib>

#include "core/memory_room.hpp"

namespace vornik::memory {

namespace {

// Asks, and where the system refuses, gives back what the module keeps and asks once more.
template <class Ask>
void* ask_twice(Ask ask) noexcept {
  if (void* got = ask()) [[likely]] return got;
  note_refusal();
  give_back();
  return ask();
}

}  // namespace

void* system_map(std::size_t bytes, int extra_flags) noexcept {
  return ask_twice([bytes, extra_flags]() -> void* {
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extra_flags, -1, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
  });
}

void* system_remap(void* base, std::size_t bytes, std::size_t resized) noexcept {
  return ask_twice([base, bytes, resized]() -> void* {
    void* moved = ::mremap(base, bytes, resized, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
  });
}

void* system_malloc(std::size_t bytes, std::size_t alignment) noexcept {
  return ask_twice([bytes, alignment]() -> void* {
    // At 16 bytes of alignment or less, plain malloc is asked; above that, posix_memalign is
    // asked, and any nonzero result of it counts as a refusal.
    if (alignment <= 16) return std::malloc(bytes);
    void* block = nullptr;
    return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
  });
}

}  // namespace vornik::memory
