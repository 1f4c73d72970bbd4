// What the memory checkers are told of the module's own heaps (memory_blocks.hpp,
// memory_reserve.hpp), so that they see into them as into the C library's: AddressSanitizer in
// the sanitizer build, valgrind's memcheck in any other build compiled where its header is
// (<valgrind/memcheck.h>, Debian's package `valgrind`; without it the requests are left out).
//
//   store_word(word_at, word);                 // the module's own words, read and written past the checks
//   block_made(block, asked, 8, {});           // handed out: addressable, its bytes unwritten
//   block_resized(block, asked, now_asked, 8); // where it is
//   Held held = block_moving(block, asked, usable, 0);  // freed, to be made again where the kernel moves it
//   block_made(moved, now_asked, 0, held);     // what it held as it was, the rest unwritten
//   block_freed(block, usable, 8);             // no access, until handed out again
//   no_access(chunk, bytes);                   // what no block covers
//   lift_marks(mapping, bytes);                // before the pages are unmapped or moved
//
// Blocks are told at the size asked, as the C library's are under the checkers: the rest of a
// block's slot is no access, so a write one byte past what was asked is reported, as is a copy
// that reads past it (what moves a block copies only what it was asked to hold). Memcheck also
// tracks what a block holds: a new block's bytes are unwritten until written, a block mapped anew
// and asked to read as zero is written, and a block moved keeps its marks of written and unwritten
// bytes up to the size it had. A `redzone` is the bytes on either side of a block that no block
// covers (a small block's word, and the next one's): memcheck describes an access there as just
// outside the block.
//
// Outside valgrind each of these costs a load and a branch: whether memcheck runs is asked once,
// at the first, and kept; under valgrind's other tools (callgrind) nothing is requested. The
// allocator's busiest paths ask once for all they do, their work written once for both ways:
//
//   return with_marks([this, block](auto marks) { return word_before(block, marks) ...; });
//
// The captures are copies: the marked work runs out of line, and the plain one keeps them in
// registers. Where no checker is told the small heap does not keep the size asked (`kChecked`):
// nothing else needs it, and keeping it would cost a store on each block served from a free slot.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if !defined(__SANITIZE_ADDRESS__) && defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#define VORNIK_MEMCHECK_REQUESTS 1
#endif
#endif

namespace vornik::memory::detail {

// What the first `bytes` of a block hold as it is made: written (a zeroed block), or, where
// `validity` is set, written or not as memcheck's marks of them say, kept by block_moving from
// the block it was (the marks do not survive its free and remaking where the kernel moved it).
struct Held {
  std::size_t bytes = 0;
  unsigned char* validity = nullptr;
};

// The word is the allocator's, outside the block as the compiler knows it: the barrier keeps the
// compiler from taking the access for one out of the block's bounds.
inline std::uint64_t plain_load_word(const void* at) noexcept {
  const char* word = static_cast<const char*>(at);
  asm("" : "+r"(word));
  return *reinterpret_cast<const std::uint64_t*>(word);
}
inline void plain_store_word(void* at, std::uint64_t word) noexcept {
  char* place = static_cast<char*>(at);
  asm("" : "+r"(place));
  *reinterpret_cast<std::uint64_t*>(place) = word;
}

// No checker to tell.
struct PlainMarks {
  static constexpr bool kChecked = false;
  static std::uint64_t load_word(const void* at) noexcept { return plain_load_word(at); }
  static void store_word(void* at, std::uint64_t word) noexcept { plain_store_word(at, word); }
  static void no_access(const void*, std::size_t) noexcept {}
  static void lift_marks(const void*, std::size_t) noexcept {}
  static void block_made(void*, std::size_t, std::size_t, Held) noexcept {}
  static void block_resized(void*, std::size_t, std::size_t, std::size_t) noexcept {}
  static Held block_moving(void*, std::size_t, std::size_t, std::size_t) noexcept { return {}; }
  static void block_freed(void*, std::size_t, std::size_t) noexcept {}
};

#if defined(__SANITIZE_ADDRESS__)
// The words are poisoned: read and written past the sanitizer's checks.
struct AsanMarks {
  static constexpr bool kChecked = true;
  [[gnu::no_sanitize_address, gnu::noinline]] static std::uint64_t load_word(const void* at) noexcept;
  [[gnu::no_sanitize_address, gnu::noinline]] static void store_word(void* at, std::uint64_t word) noexcept;
  static void no_access(const void* at, std::size_t bytes) noexcept;
  static void lift_marks(const void* at, std::size_t bytes) noexcept;
  static void block_made(void* block, std::size_t bytes, std::size_t redzone, Held held) noexcept;
  static void block_resized(void* block, std::size_t bytes, std::size_t resized, std::size_t redzone) noexcept;
  static Held block_moving(void* block, std::size_t bytes, std::size_t usable, std::size_t redzone) noexcept;
  static void block_freed(void* block, std::size_t bytes, std::size_t redzone) noexcept;
};

using CheckedMarks = AsanMarks;
inline constexpr bool marks_wanted() noexcept { return true; }

#elif defined(VORNIK_MEMCHECK_REQUESTS)
// Whether memcheck may run: not yet asked, or asked and it does. Anything but none takes the
// requests' path, which asks once.
inline constexpr std::uint8_t kNoMemcheck = 0;
inline std::atomic<std::uint8_t> memcheck_state{2};

// Under memcheck the words are no access: made readable around the module's own access. Each
// request does nothing where memcheck is found not to run.
struct MemcheckMarks {
  static constexpr bool kChecked = true;
  [[gnu::cold, gnu::noinline]] static std::uint64_t load_word(const void* at) noexcept;
  [[gnu::cold, gnu::noinline]] static void store_word(void* at, std::uint64_t word) noexcept;
  [[gnu::cold, gnu::noinline]] static void no_access(const void* at, std::size_t bytes) noexcept;
  static void lift_marks(const void*, std::size_t) noexcept {}  // memcheck's marks go and move with the pages
  [[gnu::cold, gnu::noinline]] static void block_made(void* block, std::size_t bytes, std::size_t redzone,
                                                      Held held) noexcept;
  [[gnu::cold, gnu::noinline]] static void block_resized(void* block, std::size_t bytes, std::size_t resized,
                                                         std::size_t redzone) noexcept;
  [[gnu::cold, gnu::noinline]] static Held block_moving(void* block, std::size_t bytes, std::size_t usable,
                                                        std::size_t redzone) noexcept;
  [[gnu::cold, gnu::noinline]] static void block_freed(void* block, std::size_t bytes, std::size_t redzone) noexcept;
};

using CheckedMarks = MemcheckMarks;
[[gnu::always_inline]] inline bool marks_wanted() noexcept {
  return memcheck_state.load(std::memory_order_relaxed) != kNoMemcheck;
}

#else
using CheckedMarks = PlainMarks;
inline constexpr bool marks_wanted() noexcept { return false; }
#endif

// `work(marks)` done with the checker's marks where one may run, else with none: one question for
// all the work does. The marked work runs out of line, so that the plain one needs no frame for it.
template <class Work>
[[gnu::cold, gnu::noinline]] decltype(auto) with_checked_marks(Work work) noexcept {
  return work(CheckedMarks{});
}
template <class Work>
[[gnu::always_inline]] inline decltype(auto) with_marks(Work work) noexcept {
  if (marks_wanted()) [[unlikely]] return with_checked_marks(work);
  return work(PlainMarks{});
}

// One at a time, each asking on its own.
inline std::uint64_t load_word(const void* at) noexcept {
  if (marks_wanted()) [[unlikely]] return CheckedMarks::load_word(at);
  return plain_load_word(at);
}
inline void store_word(void* at, std::uint64_t word) noexcept {
  if (marks_wanted()) [[unlikely]] return CheckedMarks::store_word(at, word);
  plain_store_word(at, word);
}
inline void no_access(const void* at, std::size_t bytes) noexcept {
  if (marks_wanted()) [[unlikely]] CheckedMarks::no_access(at, bytes);
}
inline void lift_marks(const void* at, std::size_t bytes) noexcept {
  if (marks_wanted()) [[unlikely]] CheckedMarks::lift_marks(at, bytes);
}
inline void block_made(void* block, std::size_t bytes, std::size_t redzone, Held held) noexcept {
  if (marks_wanted()) [[unlikely]] CheckedMarks::block_made(block, bytes, redzone, held);
}
inline void block_resized(void* block, std::size_t bytes, std::size_t resized, std::size_t redzone) noexcept {
  if (marks_wanted()) [[unlikely]] CheckedMarks::block_resized(block, bytes, resized, redzone);
}
inline Held block_moving(void* block, std::size_t bytes, std::size_t usable, std::size_t redzone) noexcept {
  if (marks_wanted()) [[unlikely]] return CheckedMarks::block_moving(block, bytes, usable, redzone);
  return {};
}
inline void block_freed(void* block, std::size_t bytes, std::size_t redzone) noexcept {
  if (marks_wanted()) [[unlikely]] CheckedMarks::block_freed(block, bytes, redzone);
}

}  // namespace vornik::memory::detail
