// Memory held back for the tree-sitter runtime and the grammars' scanners, which take every block
// they ask for to succeed: a block the system refuses to map for them is served from here
// instead, and what asked for it ends (extract/ts.cpp).
//
//   MemoryReserve reserve;
//   if (!reserve.resize(4 << 20)) ...;            // the process cannot map 4 MiB more
//   void* block = heap_allocate(bytes);
//   if (block == nullptr) block = reserve.allocate(bytes);  // and end the parse
//   ...
//   if (!reserve.free(block)) heap_free(block);    // false: not one of the reserve's
//
// The reserve is mapped ahead, so serving from it asks nothing of the C library or the kernel's
// limits (RLIMIT_AS, RLIMIT_DATA, the commit limit of strict overcommit): it cannot be refused.
// Its pages are untouched until a block is served, and given back to the system once its blocks
// are all freed, so an unused reserve holds address space only. Its blocks carry the word that
// tells their kind (memory_blocks.hpp); to AddressSanitizer and memcheck each is a block, and what
// no block covers is out of bounds (memory_marks.hpp).
//
// Blocks are cut one after the other from the newest mapping; a block freed is joined with free
// neighbours and serves the next block that fits in it, and free blocks at the end give their room
// back to what is left to cut, so that work that grows and frees its arrays (compiling a query)
// needs about what it holds at once, not all it ever asked for. A reserve whose blocks outlive
// what asked for them (the arrays of a parser kept for the next text) is set aside when a larger
// one is needed, and unmapped when its last block is freed.
// A reserve belongs to one thread: its blocks are freed on the thread that got them.
#pragma once

#include <cstddef>

namespace vornik::memory {

class MemoryReserve {
 public:
  MemoryReserve() = default;
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;
  ~MemoryReserve();

  /// Makes `bytes` (rounded up to whole pages) the room left to serve blocks from: maps, grows or
  /// shrinks the newest mapping while it serves no block, or maps a new one. False, with the reserve
  /// as it was, when the process cannot map it.
  bool resize(std::size_t bytes) noexcept;

  /// The room left to serve blocks from (a block takes its size and 16 bytes more).
  [[nodiscard]] std::size_t size() const noexcept;

  /// A block of `bytes`, aligned for any type, from the room left; nullptr when it does not fit.
  [[nodiscard]] void* allocate(std::size_t bytes) noexcept;

  /// `block` (one of this reserve's) resized to `bytes`, its contents kept up to the smaller size;
  /// nullptr, with `block` untouched, when it does not fit.
  [[nodiscard]] void* reallocate(void* block, std::size_t bytes) noexcept;

  /// Frees `block` when it is one of this reserve's; false (nothing done) when it is not.
  bool free(void* block) noexcept;

  /// Whether `block` was served by this reserve.
  [[nodiscard]] bool holds(const void* block) const noexcept;

  /// The usable size of one of this reserve's blocks.
  [[nodiscard]] static std::size_t usable_size(const void* block) noexcept;
  /// The bytes asked for one of this reserve's blocks, in its allocation or its latest reallocation.
  [[nodiscard]] static std::size_t asked_size(const void* block) noexcept;

  /// Blocks served and not yet freed.
  [[nodiscard]] std::size_t blocks_in_use() const noexcept;

  /// The bytes mapped, in every mapping.
  [[nodiscard]] std::size_t mapped_bytes() const noexcept;

 private:
  struct Mapping {
    char* base = nullptr;
    std::size_t size = 0;     // bytes mapped
    std::size_t used = 0;     // bytes cut so far, from base
    std::size_t touched = 0;  // the most ever cut since the pages were last given back
    std::size_t blocks = 0;   // blocks in use
    char* last = nullptr;     // the last block cut, before `used`
    char* free = nullptr;     // the free blocks before the last, linked through their first words
  };
  // The newest mapping serves; those set aside wait for their last block. A reserve set aside
  // holds a block a thread keeps past a failed call (an idle cursor's stack): a few at most.
  static constexpr std::size_t kMappings = 8;

  Mapping* owner_of(const void* block) noexcept;
  char* take_free(Mapping& mapping, std::size_t usable) noexcept;
  void put_free(Mapping& mapping, char* block) noexcept;
  void unlink_free(Mapping& mapping, char* block) noexcept;
  void emptied(Mapping& mapping) noexcept;

  Mapping mappings_[kMappings];
  std::size_t newest_ = 0;
  std::size_t blocks_ = 0;  // in use, in every mapping: none nearly always, so a free looks no further
};

/// The calling thread's reserve, within a call (core/per_thread.hpp).
[[nodiscard]] MemoryReserve& thread_reserve() noexcept;
/// The calling thread's reserve if it made one; null otherwise.
[[nodiscard]] MemoryReserve* thread_reserve_if_made() noexcept;

}  // namespace vornik::memory
