#include "core/memory_marks.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(VORNIK_MEMCHECK_REQUESTS)
#include <sys/mman.h>
#include <valgrind/memcheck.h>

#include <algorithm>
#endif

namespace vornik::memory::detail {

#if defined(__SANITIZE_ADDRESS__)

std::uint64_t AsanMarks::load_word(const void* at) noexcept { return *static_cast<const std::uint64_t*>(at); }
void AsanMarks::store_word(void* at, std::uint64_t word) noexcept { *static_cast<std::uint64_t*>(at) = word; }
void AsanMarks::no_access(const void* at, std::size_t bytes) noexcept { ASAN_POISON_MEMORY_REGION(at, bytes); }
void AsanMarks::lift_marks(const void* at, std::size_t bytes) noexcept { ASAN_UNPOISON_MEMORY_REGION(at, bytes); }
// The rest of the block's slot is poisoned already: nothing but a block unpoisons it.
void AsanMarks::block_made(void* block, std::size_t bytes, std::size_t, Held) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(block, bytes);
}
void AsanMarks::block_resized(void* block, std::size_t bytes, std::size_t resized, std::size_t) noexcept {
  if (resized < bytes) ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + resized, bytes - resized);
  ASAN_UNPOISON_MEMORY_REGION(block, resized);
}
Held AsanMarks::block_moving(void* block, std::size_t, std::size_t usable, std::size_t redzone) noexcept {
  block_freed(block, usable, redzone);
  return {};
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

void MemcheckMarks::block_made(void* block, std::size_t bytes, std::size_t redzone, Held held) noexcept {
  if (!under_memcheck()) return;
  const std::size_t kept = std::min(held.bytes, bytes);
  VALGRIND_MALLOCLIKE_BLOCK(block, bytes, redzone, held.validity == nullptr && kept == bytes);
  if (held.validity != nullptr) {
    (void)VALGRIND_SET_VBITS(block, held.validity, kept);
    ::munmap(held.validity, held.bytes);
  } else if (kept > 0 && kept < bytes) {
    (void)VALGRIND_MAKE_MEM_DEFINED(block, kept);
  }
}

// Memcheck leaves a block resized to nothing as it was: it is made again, empty.
void MemcheckMarks::block_resized(void* block, std::size_t bytes, std::size_t resized, std::size_t redzone) noexcept {
  if (!under_memcheck()) return;
  if (resized == 0) {
    VALGRIND_FREELIKE_BLOCK(block, redzone);
    VALGRIND_MALLOCLIKE_BLOCK(block, 0, redzone, false);
    return;
  }
  VALGRIND_RESIZEINPLACE_BLOCK(block, bytes, resized, redzone);
}

// Its marks are copied out before it is freed, to pages of their own: a block moved is as large
// as the caller made it, and its marks take as many bytes. Without those pages, what it held
// reads as written, as before the move it may have been.
Held MemcheckMarks::block_moving(void* block, std::size_t bytes, std::size_t, std::size_t redzone) noexcept {
  if (!under_memcheck()) return {};
  Held held{.bytes = bytes};
  if (bytes > 0) {
    void* kept = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (kept != MAP_FAILED && VALGRIND_GET_VBITS(block, kept, bytes) == 1) {
      held.validity = static_cast<unsigned char*>(kept);
    } else if (kept != MAP_FAILED) {
      ::munmap(kept, bytes);
    }
  }
  VALGRIND_FREELIKE_BLOCK(block, redzone);
  return held;
}

void MemcheckMarks::block_freed(void* block, std::size_t, std::size_t redzone) noexcept {
  if (under_memcheck()) VALGRIND_FREELIKE_BLOCK(block, redzone);
}

#endif

}  // namespace vornik::memory::detail
