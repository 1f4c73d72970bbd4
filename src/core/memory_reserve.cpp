// Anonymous mappings, grown and shrunk in place or moved by the kernel while they serve nothing,
// cut into blocks once they do, a freed block joined with its free neighbours and served again.
#include "core/memory_reserve.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/memory_blocks.hpp"
#include "core/memory_system.hpp"
#include "core/per_thread.hpp"

namespace vornik::memory {

namespace {

// Each block follows a header of two words: the distance back to the block before it (none for
// the first) with the block's free mark, and the word that tells its kind (memory_blocks.hpp)
// with its usable size and, in its top bits, how much of that is past the size asked. Both sizes
// are multiples of this, so every block is aligned for any type.
constexpr std::size_t kUnit = 16;
constexpr std::uint64_t kFreeMark = 1;
constexpr std::uint64_t kLowBits = 0xf;
// No mapping comes near 2^48 bytes (a process's address space is 2^47 unless it asks for more).
constexpr unsigned kSlackShift = 48;
constexpr std::uint64_t kSizeBits = (std::uint64_t{1} << kSlackShift) - 1;
// A slack this large or larger (a block shrunk where it is) leaves room for the size asked in the
// block's last word.
constexpr std::uint64_t kSlackInLastWord = 0xffff;

using detail::load_word;
using detail::store_word;

std::uint64_t tag_of(const char* block) noexcept { return load_word(block - kUnit); }
void set_tag(char* block, std::uint64_t tag) noexcept { store_word(block - kUnit, tag); }
std::size_t usable_of(const void* block) noexcept { return detail::word_before(block) & kSizeBits & ~kLowBits; }
// All of it asked, as a free block is.
void set_usable(char* block, std::size_t usable) noexcept {
  detail::set_word_before(block, usable | static_cast<std::uint64_t>(BlockKind::Reserve));
}
std::size_t asked_of(const char* block) noexcept {
  const std::uint64_t word = detail::word_before(block);
  const std::size_t usable = word & kSizeBits & ~kLowBits;
  const std::uint64_t slack = word >> kSlackShift;
  return slack == kSlackInLastWord ? load_word(block + usable - 8) : usable - slack;
}
void set_asked(char* block, std::size_t asked) noexcept {
  const std::size_t usable = usable_of(block);
  const std::uint64_t slack = std::min<std::uint64_t>(usable - asked, kSlackInLastWord);
  if (slack == kSlackInLastWord) store_word(block + usable - 8, asked);
  detail::set_word_before(block, slack << kSlackShift | usable | static_cast<std::uint64_t>(BlockKind::Reserve));
}
bool is_free(const char* block) noexcept { return (tag_of(block) & kFreeMark) != 0; }
void mark(char* block, bool free) noexcept { set_tag(block, (tag_of(block) & ~kLowBits) | (free ? kFreeMark : 0)); }
char* before(const char* block) noexcept {
  const std::uint64_t back = tag_of(block) & ~kLowBits;
  return back == 0 ? nullptr : const_cast<char*>(block) - back;
}
char* after(const char* block) noexcept { return const_cast<char*>(block) + usable_of(block) + kUnit; }
// `block` is now `back` bytes after the one before it.
void set_back(char* block, std::size_t back) noexcept { set_tag(block, back | (tag_of(block) & kFreeMark)); }

// A free block's links, in its first two words.
char* next_free(const char* block) noexcept { return reinterpret_cast<char*>(load_word(block)); }
char* previous_free(const char* block) noexcept { return reinterpret_cast<char*>(load_word(block + 8)); }
void set_next_free(char* block, char* next) noexcept { store_word(block, reinterpret_cast<std::uint64_t>(next)); }
void set_previous_free(char* block, char* previous) noexcept {
  store_word(block + 8, reinterpret_cast<std::uint64_t>(previous));
}

std::size_t usable_for(std::size_t bytes) noexcept { return std::max((bytes + kUnit - 1) / kUnit * kUnit, kUnit); }

// Mapped for the reserve: nothing in it is a block yet.
void* map_reserve(std::size_t bytes) noexcept {
  void* mapped = system_map(bytes, MAP_NORESERVE);
  if (mapped != nullptr) detail::no_access(mapped, bytes);
  return mapped;
}

}  // namespace

MemoryReserve::~MemoryReserve() {
  // A mapping still serving a block is left mapped: whoever holds the block may still free it.
  for (Mapping& mapping : mappings_) {
    if (mapping.base != nullptr && mapping.blocks == 0) unmap(mapping.base, mapping.size);
  }
}

bool MemoryReserve::resize(std::size_t bytes) noexcept {
  bytes = whole_pages(bytes);
  Mapping& newest = mappings_[newest_];
  if (newest.blocks == 0) {
    if (bytes == newest.size) return true;
    if (bytes == 0) {
      unmap(newest.base, newest.size);
      newest = Mapping{};
      return true;
    }
    // Writable and private, so that it counts where the C library's own mappings count (the data
    // limit and strict overcommit as well as the address space); MAP_NORESERVE keeps it out of the
    // commit charge wherever overcommit is allowed. Growing asks only the difference of the limits,
    // and the old mapping stays when it fails.
    // The sanitizer's marks do not move with the pages.
    if (newest.base != nullptr) detail::lift_marks(newest.base, newest.size);
    void* moved = newest.base == nullptr ? map_reserve(bytes) : system_remap(newest.base, newest.size, bytes);
    if (moved == nullptr) {
      if (newest.base != nullptr) detail::no_access(newest.base, newest.size);
      return false;
    }
    if (newest.base != nullptr) detail::no_access(moved, bytes);
    newest = Mapping{.base = static_cast<char*>(moved), .size = bytes};
    return true;
  }
  // The newest mapping serves blocks that must stay where they are: a new one takes over.
  if (newest.size - newest.used >= bytes) return true;
  const auto free_slot = std::find_if(std::begin(mappings_), std::end(mappings_),
                                      [](const Mapping& mapping) { return mapping.base == nullptr; });
  if (free_slot == std::end(mappings_)) return false;
  void* fresh = map_reserve(bytes);
  if (fresh == nullptr) return false;
  // The old one keeps the pages of its blocks only (shrinking never moves a mapping).
  const std::size_t kept = whole_pages(newest.used);
  if (kept < newest.size) {
    detail::lift_marks(newest.base + kept, newest.size - kept);
    if (::mremap(newest.base, newest.size, kept, 0) != MAP_FAILED) {
      newest.size = kept;
    } else {
      detail::no_access(newest.base + kept, newest.size - kept);
    }
  }
  *free_slot = Mapping{.base = static_cast<char*>(fresh), .size = bytes};
  newest_ = static_cast<std::size_t>(free_slot - std::begin(mappings_));
  return true;
}

std::size_t MemoryReserve::size() const noexcept {
  const Mapping& newest = mappings_[newest_];
  return newest.size - newest.used;
}

void* MemoryReserve::allocate(std::size_t bytes) noexcept {
  Mapping& newest = mappings_[newest_];
  const std::size_t room = newest.size - newest.used;
  if (bytes > newest.size) return nullptr;
  const std::size_t usable = usable_for(bytes);
  char* block = take_free(newest, usable);
  if (block == nullptr) {
    if (room < kUnit || usable > room - kUnit) return nullptr;
    block = newest.base + newest.used + kUnit;
    set_tag(block, newest.last == nullptr ? 0 : static_cast<std::uint64_t>(block - newest.last));
    set_usable(block, usable);
    newest.last = block;
    newest.used += kUnit + usable;
    newest.touched = std::max(newest.touched, newest.used);
  }
  set_asked(block, bytes);
  detail::block_made(block, bytes, 0, {});  // no redzone: the last block may end its mapping
  ++newest.blocks;
  ++blocks_;
  return block;
}

// A free block of the mapping that holds `usable` bytes, cut to about that size; nullptr if none.
char* MemoryReserve::take_free(Mapping& mapping, std::size_t usable) noexcept {
  char* block = mapping.free;
  while (block != nullptr && usable_of(block) < usable) block = next_free(block);
  if (block == nullptr) return nullptr;
  unlink_free(mapping, block);
  // What is left past the block, if it can hold one of its own, stays free.
  const std::size_t had = usable_of(block);
  if (had - usable >= 2 * kUnit) {
    set_usable(block, usable);
    char* rest = after(block);
    set_tag(rest, static_cast<std::uint64_t>(rest - block));
    set_usable(rest, had - usable - kUnit);
    set_back(after(rest), static_cast<std::size_t>(after(rest) - rest));  // a free block is never the last
    put_free(mapping, rest);
  }
  return block;
}

// Takes a free block off the mapping's list.
void MemoryReserve::unlink_free(Mapping& mapping, char* block) noexcept {
  char* next = next_free(block);
  char* previous = previous_free(block);
  if (previous == nullptr) {
    mapping.free = next;
  } else {
    set_next_free(previous, next);
  }
  if (next != nullptr) set_previous_free(next, previous);
  mark(block, false);
}

// Puts a free block, not the last, on the mapping's list.
void MemoryReserve::put_free(Mapping& mapping, char* block) noexcept {
  mark(block, true);
  set_previous_free(block, nullptr);
  set_next_free(block, mapping.free);
  if (mapping.free != nullptr) set_previous_free(mapping.free, block);
  mapping.free = block;
}

void* MemoryReserve::reallocate(void* block, std::size_t bytes) noexcept {
  Mapping* mapping = owner_of(block);
  if (mapping == nullptr) return nullptr;
  char* at = static_cast<char*>(block);
  const std::size_t usable = usable_of(block);
  const std::size_t asked = asked_of(at);
  // The last block cut from the newest mapping grows or shrinks where it is.
  if (mapping == &mappings_[newest_] && at == mapping->last) {
    const std::size_t start = static_cast<std::size_t>(at - mapping->base);
    const std::size_t room = mapping->size - start;
    const std::size_t wanted = usable_for(bytes);
    if (bytes <= room && wanted <= room) {
      detail::block_resized(at, asked, bytes, 0);
      set_usable(at, wanted);
      set_asked(at, bytes);
      mapping->used = start + wanted;
      mapping->touched = std::max(mapping->touched, mapping->used);
      return block;
    }
    return nullptr;
  }
  if (bytes <= usable) {
    detail::block_resized(at, asked, bytes, 0);
    set_asked(at, bytes);
    return block;
  }
  void* moved = allocate(bytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, asked);  // past it, the checkers would report the copy
  free(block);
  return moved;
}

bool MemoryReserve::free(void* block) noexcept {
  Mapping* mapping = owner_of(block);
  if (mapping == nullptr) return false;
  char* at = static_cast<char*>(block);
  detail::block_freed(at, usable_of(at), 0);
  --blocks_;
  if (--mapping->blocks == 0) {
    emptied(*mapping);
    return true;
  }
  // Joined with the free blocks on either side: one free block never borders another.
  if (at != mapping->last && is_free(after(at))) {
    char* next = after(at);
    unlink_free(*mapping, next);
    set_usable(at, usable_of(at) + kUnit + usable_of(next));  // a free block is never the last
    if (at != mapping->last) set_back(after(at), static_cast<std::size_t>(after(at) - at));
  }
  if (char* previous = before(at); previous != nullptr && is_free(previous)) {
    unlink_free(*mapping, previous);
    set_usable(previous, usable_of(previous) + kUnit + usable_of(at));
    if (at == mapping->last) mapping->last = previous;
    at = previous;
    if (at != mapping->last) set_back(after(at), static_cast<std::size_t>(after(at) - at));
  }
  // The last block cut gives its room back to what is left to cut.
  if (at == mapping->last) {
    mapping->last = before(at);
    mapping->used = static_cast<std::size_t>(at - kUnit - mapping->base);
    return true;
  }
  put_free(*mapping, at);
  return true;
}

bool MemoryReserve::holds(const void* block) const noexcept {
  return const_cast<MemoryReserve*>(this)->owner_of(block) != nullptr;
}

std::size_t MemoryReserve::usable_size(const void* block) noexcept { return usable_of(block); }

std::size_t MemoryReserve::asked_size(const void* block) noexcept { return asked_of(static_cast<const char*>(block)); }

std::size_t MemoryReserve::blocks_in_use() const noexcept { return blocks_; }

std::size_t MemoryReserve::mapped_bytes() const noexcept {
  std::size_t bytes = 0;
  for (const Mapping& mapping : mappings_) bytes += mapping.size;
  return bytes;
}

MemoryReserve::Mapping* MemoryReserve::owner_of(const void* block) noexcept {
  if (blocks_ == 0) return nullptr;
  const char* at = static_cast<const char*>(block);
  for (Mapping& mapping : mappings_) {
    if (mapping.blocks > 0 && at >= mapping.base && at < mapping.base + mapping.used) return &mapping;
  }
  return nullptr;
}

// A mapping whose blocks are all freed: the newest serves again from its start, its pages given
// back to the system (a memory cgroup stops charging them); one set aside is unmapped.
void MemoryReserve::emptied(Mapping& mapping) noexcept {
  if (&mapping != &mappings_[newest_]) {
    unmap(mapping.base, mapping.size);
    mapping = Mapping{};
    return;
  }
  mapping.used = 0;
  mapping.last = nullptr;
  mapping.free = nullptr;
  if (mapping.touched > 0) (void)::madvise(mapping.base, whole_pages(mapping.touched), MADV_DONTNEED);
  mapping.touched = 0;
}

namespace {
PerThread<MemoryReserve>& reserves() noexcept {
  static PerThread<MemoryReserve> reserve(Teardown::Last);
  return reserve;
}
}  // namespace

MemoryReserve& thread_reserve() noexcept { return reserves().in_call(); }

MemoryReserve* thread_reserve_if_made() noexcept { return reserves().if_made(); }

}  // namespace vornik::memory
