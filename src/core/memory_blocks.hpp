// Blocks the module keeps in memory of its own instead of the C library's, so that what a call
// allocated goes back to the system once the call has freed it, whatever thread made it.
//
//   void* block = memory::map_small_heap()->allocate(96, fresh);  // the parser's small blocks
//   void* table = memory::large_allocate(1 << 20);         // any block of 64 KiB or more
//   void* object = memory::wrapped_allocate(40, 16);        // the module's C++ (operator new)
//   ...
//   memory::free_block(block);                              // any of them, on any thread
//
// The C library keeps memory a thread freed in that thread's arena, charged to a memory cgroup and
// of no use to the other threads, and gives back the top of an arena only past a threshold that the
// process's own large frees raise (up to 64 MiB). A parse's tree, which is most of what a call
// holds, is many blocks of about 100 bytes: a process whose threads each parsed a large file held
// what each parse held, long after. Here, a thread's small blocks are cut from chunks of 256 KiB
// that go back to a pool of the process once every block of the thread is freed (a call frees all
// of its parser's blocks), and the pool keeps up to 32 MiB for the next calls, on any thread; a
// block of 64 KiB or more, of the parser's or of the module's C++, is a mapping of its own,
// resized without a copy, and kept for a block of about its size once freed (16 MiB of them at
// most), so that the C library never sees a large block of the module's: freeing one would raise
// the threshold under which it keeps an arena's top.
//
// Every block the module hands out follows a word the module wrote itself, in memory it mapped or
// was given: the word says which kind of block follows. The module's C++ objects under 64 KiB are
// the C library's blocks, with a header of the module's own in front (wrapped_allocate), so that
// nothing is ever read of the C library's layout: any malloc the process runs with (jemalloc,
// tcmalloc, mimalloc, a debugging one) serves them alike.
//
// Under AddressSanitizer and valgrind's memcheck the words, the free slots, what follows each block
// past the size asked and the parts of the module's mappings that no block covers are out of
// bounds, and each block is a block to them of the size asked (memory_marks.hpp), so that a scanner
// writing past its block, or reading one freed, is seen as in the C library's blocks; the module
// reads its own words through accessors they leave alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory_marks.hpp"

namespace vornik::memory {

/// Blocks of at least this many bytes are mappings of their own.
inline constexpr std::size_t kLargeBlock = std::size_t{64} << 10;

/// What follows a word of the module's: a slot of a thread's small heap, a mapping of its own, a
/// block of a memory reserve (memory_reserve.hpp), or a C library block behind a header of ours.
enum class BlockKind : std::uint8_t { Small = 1, Large = 2, Reserve = 3, Wrapped = 4 };

namespace detail {
inline constexpr std::uint64_t kKindBits = 0xf;

template <class Marks>
std::uint64_t word_before(const void* block, Marks marks) noexcept {
  return marks.load_word(static_cast<const char*>(block) - sizeof(std::uint64_t));
}
template <class Marks>
void set_word_before(void* block, std::uint64_t word, Marks marks) noexcept {
  marks.store_word(static_cast<char*>(block) - sizeof(std::uint64_t), word);
}
inline std::uint64_t word_before(const void* block) noexcept {
  return load_word(static_cast<const char*>(block) - sizeof(std::uint64_t));
}
inline void set_word_before(void* block, std::uint64_t word) noexcept {
  store_word(static_cast<char*>(block) - sizeof(std::uint64_t), word);
}
}  // namespace detail

/// Which heap `block` (not null, handed out by one of the module's heaps) came from.
[[nodiscard]] inline BlockKind kind_of(const void* block) noexcept {
  return static_cast<BlockKind>(detail::word_before(block) & detail::kKindBits);
}

/// `bytes` rounded up to whole pages, as the system maps them.
[[nodiscard]] std::size_t whole_pages(std::size_t bytes) noexcept;

/// Gives back pages the module mapped, the sanitizer's marks lifted first: they stay with the
/// addresses, and whatever is mapped there next must start clean.
void unmap(void* base, std::size_t bytes) noexcept;

/// A block of `bytes` (any size) in a mapping of its own, 16-byte aligned, all zero when `zeroed`;
/// nullptr when the system refuses the mapping.
[[nodiscard]] void* large_allocate(std::size_t bytes, bool zeroed = false) noexcept;
/// A large block resized, moved by the kernel without a copy where it must move; nullptr, with the
/// block as it was, when the system refuses.
[[nodiscard]] void* large_reallocate(void* block, std::size_t bytes) noexcept;
void large_free(void* block) noexcept;
[[nodiscard]] std::size_t large_usable_size(const void* block) noexcept;

/// A block of the C library's, of `bytes` aligned to `alignment` (a power of two), behind a header
/// of the module's; nullptr when the C library has none.
[[nodiscard]] void* wrapped_allocate(std::size_t bytes, std::size_t alignment) noexcept;

/// A thread's small blocks (under kLargeBlock). Blocks are freed on the thread that got them (the
/// parser's runtime keeps every object within one call, on its thread); one freed on another
/// thread is left alone, its slot never used again, rather than taken into the wrong heap, and its
/// heap, never emptied, keeps its chunks mapped after its thread exits. So nothing may keep a
/// parser's block past its call (tests/cpp/extract/thread_heaps_test.cpp holds that rule).
class SmallHeap {
 public:
  SmallHeap() noexcept;
  SmallHeap(const SmallHeap&) = delete;
  SmallHeap& operator=(const SmallHeap&) = delete;
  ~SmallHeap();

  /// A block of `bytes` (under kLargeBlock), 16-byte aligned; nullptr when no chunk can be mapped.
  /// `fresh` is set to the bytes of new memory mapped for it (a chunk the pool did not have). A
  /// pooled chunk is memory the process holds already, and one a process that kept nothing would
  /// map all the same: the caller counts only what is mapped anew (memory_room.hpp).
  [[nodiscard]] void* allocate(std::size_t bytes, std::size_t& fresh) noexcept;
  /// Whether `block` of this heap can hold `bytes` where it is; if so it now does, and the checkers
  /// are told so.
  bool resize_in_place(void* block, std::size_t bytes) noexcept;

  /// Blocks allocated and not yet freed.
  [[nodiscard]] std::size_t blocks_in_use() const noexcept { return live_; }

 private:
  static constexpr std::size_t kClasses = 96;

  template <class Marks>
  bool free_with(void* block, std::uint64_t word, Marks marks) noexcept;
  void emptied() noexcept;

  friend void free_block(void* block) noexcept;

  void* free_lists_[kClasses]{};
  char* next_ = nullptr;  // where the next slot is cut from the newest chunk
  char* end_ = nullptr;
  void* chunks_ = nullptr;  // the chunks, linked through their first word
  std::size_t live_ = 0;
  std::uint64_t id_;  // in the word of each of its blocks
};

/// The calling thread's small heap, made now if need be, the thread's block mapped first if it has
/// none (core/per_thread.hpp); null when the system refuses that mapping.
[[nodiscard]] SmallHeap* map_small_heap() noexcept;
/// The calling thread's small heap if it made one; null otherwise. Maps and makes nothing.
[[nodiscard]] SmallHeap* small_heap_if_made() noexcept;

/// Frees a block of any of the module's heaps (nothing for null): a small block on the thread that
/// got it (elsewhere it is left alone), a reserve's block on its thread.
void free_block(void* block) noexcept;
/// The bytes a block of any of the module's heaps can hold, all of which it holds of the process's
/// memory; its caller uses only the bytes it asked for (the checkers are told no more).
[[nodiscard]] std::size_t usable_size(const void* block) noexcept;

namespace detail {
[[nodiscard]] std::size_t checked_contents_size(const void* block, std::size_t usable) noexcept;
}

/// The bytes of `block`, of `usable` bytes, that a move copies: the size asked where a checker is
/// told, as it would report a copy of more; elsewhere all of them, as the small heap keeps the
/// size asked only for the checkers.
[[nodiscard]] inline std::size_t contents_size(const void* block, std::size_t usable) noexcept {
  if (detail::marks_wanted()) [[unlikely]] return detail::checked_contents_size(block, usable);
  return usable;
}

/// Drops the chunks the pool keeps for later calls: memory is short.
void give_back_pooled_chunks() noexcept;

/// The bytes of chunks pooled and of mappings cached for later calls.
[[nodiscard]] std::size_t kept_bytes() noexcept;

/// Small blocks freed on another thread than their own, in the process's life (left alone).
[[nodiscard]] std::size_t strays() noexcept;

}  // namespace vornik::memory
