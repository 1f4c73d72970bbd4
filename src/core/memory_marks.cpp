#include "core/memory_marks.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(VORNIK_MEMCHECK_REQUESTS)
#include <valgrind/memcheck.h>
#endif

namespace vornik::memory::detail {

#if defined(__SANITIZE_ADDRESS__)

std::uint64_t AsanMarks::load_word(const void* at) noexcept { return *static_cast<const std::uint64_t*>(at); }
void AsanMarks::store_word(void* at, std::uint64_t word) noexcept { *static_cast<std::uint64_t*>(at) = word; }
void AsanMarks::no_access(const void* at, std::size_t bytes) noexcept { ASAN_POISON_MEMORY_REGION(at, bytes); }
void AsanMarks::lift_marks(const void* at, std::size_t bytes) noexcept { ASAN_UNPOISON_MEMORY_REGION(at, bytes); }
void AsanMarks::block_made(void* block, std::size_t bytes, std::size_t, std::size_t) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(block, bytes);
}
void AsanMarks::block_resized(void* block, std::size_t bytes, std::size_t resized, std::size_t) noexcept {
  if (resized < bytes) ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + resized, bytes - resized);
  ASAN_UNPOISON_MEMORY_REGION(block, resized);
}
void AsanMarks::block_freed(void* block, std::size_t bytes, std::size_t) noexcept {
  ASAN_POISON_MEMORY_REGION(block, bytes);
}

#elif defined(VORNIK_MEMCHECK_REQUESTS)

namespace {
constexpr std::uint8_t kMemcheck = 1;

// Asked once. Memcheck answers a request of its own with -1; valgrind's other tools leave the
// default, 0, and so does a process that runs natively.
bool under_memcheck() noexcept {
  std::uint8_t state = memcheck_state.load(std::memory_order_relaxed);
  if (state > kMemcheck) {
    static char probe = 0;
    const bool memcheck = RUNNING_ON_VALGRIND != 0 && static_cast<long>(VALGRIND_MAKE_MEM_DEFINED(&probe, 1)) == -1;
    state = memcheck ? kMemcheck : kNoMemcheck;
    memcheck_state.store(state, std::memory_order_relaxed);
  }
  return state == kMemcheck;
}
}  // namespace

std::uint64_t MemcheckMarks::load_word(const void* at) noexcept {
  if (!under_memcheck()) return plain_load_word(at);
  (void)VALGRIND_MAKE_MEM_DEFINED(at, sizeof(std::uint64_t));
  const std::uint64_t word = plain_load_word(at);
  (void)VALGRIND_MAKE_MEM_NOACCESS(at, sizeof(std::uint64_t));
  return word;
}

void MemcheckMarks::store_word(void* at, std::uint64_t word) noexcept {
  if (!under_memcheck()) return plain_store_word(at, word);
  (void)VALGRIND_MAKE_MEM_UNDEFINED(at, sizeof(std::uint64_t));
  plain_store_word(at, word);
  (void)VALGRIND_MAKE_MEM_NOACCESS(at, sizeof(std::uint64_t));
}

void MemcheckMarks::no_access(const void* at, std::size_t bytes) noexcept {
  if (under_memcheck()) (void)VALGRIND_MAKE_MEM_NOACCESS(at, bytes);
}

void MemcheckMarks::block_made(void* block, std::size_t bytes, std::size_t redzone, std::size_t written) noexcept {
  if (!under_memcheck()) return;
  VALGRIND_MALLOCLIKE_BLOCK(block, bytes, redzone, written >= bytes);
  if (written > 0 && written < bytes) (void)VALGRIND_MAKE_MEM_DEFINED(block, written);
}

void MemcheckMarks::block_resized(void* block, std::size_t bytes, std::size_t resized, std::size_t redzone) noexcept {
  if (under_memcheck()) VALGRIND_RESIZEINPLACE_BLOCK(block, bytes, resized, redzone);
}

void MemcheckMarks::block_freed(void* block, std::size_t, std::size_t redzone) noexcept {
  if (under_memcheck()) VALGRIND_FREELIKE_BLOCK(block, redzone);
}

#endif

}  // namespace vornik::memory::detail
