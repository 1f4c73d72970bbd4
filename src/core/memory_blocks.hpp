// Blocks the module keeps in memory of its own instead of the C library's, so that what a call
// allocated goes back to the system once the call has freed it, whatever thread made it.
//
//   memory::SmallHeap heap;                     // one per thread (extract/ts.cpp)
//   void* block = heap.allocate(96);            // the parser's small blocks
//   void* table = memory::large_allocate(1 << 20);  // any block of 64 KiB or more
//   ...
//   switch (memory::kind_of(block)) { ... }     // which of them a block is, or the C library's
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
// Every block carries the word before it: the C library's holds the block's size, a multiple of
// 16, and its flags in the three bits below; the words here have the fourth bit set instead, and
// say which kind of block follows. So a free tells the blocks apart by that word alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornik::memory {

/// Blocks of at least this many bytes are mappings of their own.
inline constexpr std::size_t kLargeBlock = std::size_t{64} << 10;

enum class BlockKind : std::uint8_t { CLibrary, Small, Large, Reserve };

namespace detail {
inline constexpr std::uint64_t kOurs = 8;
inline constexpr std::uint64_t kKindBits = 7;
inline constexpr std::uint64_t kSmall = 1;
inline constexpr std::uint64_t kLarge = 2;
inline constexpr std::uint64_t kReserve = 3;

// The word is the allocator's, outside the block as the compiler knows it: the barrier keeps the
// compiler from taking the read for one out of the block's bounds.
inline std::uint64_t& word_before(const void* block) noexcept {
  char* at = static_cast<char*>(const_cast<void*>(block));
  asm("" : "+r"(at));
  return *reinterpret_cast<std::uint64_t*>(at - sizeof(std::uint64_t));
}
}  // namespace detail

/// Which allocator `block` (not null) came from.
[[nodiscard]] inline BlockKind kind_of(const void* block) noexcept {
  const std::uint64_t word = detail::word_before(block);
  if ((word & detail::kOurs) == 0) return BlockKind::CLibrary;
  switch (word & detail::kKindBits) {
    case detail::kSmall: return BlockKind::Small;
    case detail::kLarge: return BlockKind::Large;
    default: return BlockKind::Reserve;
  }
}

/// `bytes` rounded up to whole pages, as the system maps them.
[[nodiscard]] std::size_t whole_pages(std::size_t bytes) noexcept;

/// Marks a block of the memory reserve (extract/memory_reserve.hpp), whose words the reserve keeps.
inline void mark_reserve_block(void* block) noexcept { detail::word_before(block) = detail::kOurs | detail::kReserve; }

/// A block of `bytes` (any size) in a mapping of its own, 16-byte aligned, all zero when `zeroed`;
/// nullptr when the system refuses the mapping.
[[nodiscard]] void* large_allocate(std::size_t bytes, bool zeroed = false) noexcept;
/// A large block resized, moved by the kernel without a copy where it must move; nullptr, with the
/// block as it was, when the system refuses.
[[nodiscard]] void* large_reallocate(void* block, std::size_t bytes) noexcept;
void large_free(void* block) noexcept;
[[nodiscard]] std::size_t large_usable_size(const void* block) noexcept;

/// A thread's small blocks (under kLargeBlock). Not for sharing: blocks are freed on the thread that
/// got them (the parser's runtime keeps every object within one call, on its thread).
class SmallHeap {
 public:
  SmallHeap() = default;
  SmallHeap(const SmallHeap&) = delete;
  SmallHeap& operator=(const SmallHeap&) = delete;
  ~SmallHeap();

  /// A block of `bytes` (under kLargeBlock), 16-byte aligned; nullptr when no chunk can be mapped.
  /// `fresh` is set to the bytes of new memory mapped for it (a chunk the pool did not have).
  [[nodiscard]] void* allocate(std::size_t bytes, std::size_t& fresh) noexcept;
  void free(void* block) noexcept;
  [[nodiscard]] static std::size_t usable_size(const void* block) noexcept;

  /// Blocks allocated and not yet freed.
  [[nodiscard]] std::size_t blocks_in_use() const noexcept { return live_; }

 private:
  static constexpr std::size_t kClasses = 96;

  void emptied() noexcept;

  void* free_lists_[kClasses]{};
  char* next_ = nullptr;  // where the next slot is cut from the newest chunk
  char* end_ = nullptr;
  void* chunks_ = nullptr;  // the chunks, linked through their first word
  std::size_t live_ = 0;
};

/// Drops the chunks the pool keeps for later calls: memory is short.
void give_back_pooled_chunks() noexcept;

}  // namespace vornik::memory
