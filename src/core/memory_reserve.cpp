// Anonymous mappings, grown and shrunk in place or moved by the kernel while they serve nothing,
// cut into blocks one after the other once they do.
#include "core/memory_reserve.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/memory_blocks.hpp"


namespace vornik::memory {

namespace {

// Each block follows a header holding its usable size and the word that tells its kind
// (memory_blocks.hpp); both are multiples of this, so every block is aligned for any type.
constexpr std::size_t kUnit = 16;

std::size_t header_of(const void* block) noexcept { return detail::load_word(static_cast<const char*>(block) - kUnit); }

void set_header(void* block, std::size_t usable) noexcept { detail::store_word(static_cast<char*>(block) - kUnit, usable); }

// Mapped for the reserve: nothing in it is a block yet.
void* map_reserve(std::size_t bytes) noexcept {
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped != MAP_FAILED) detail::poison(mapped, bytes);
  return mapped;
}

void unmap(void* base, std::size_t bytes) noexcept {
  detail::unpoison(base, bytes);
  ::munmap(base, bytes);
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
    if (newest.base != nullptr) detail::unpoison(newest.base, newest.size);
    void* moved = newest.base == nullptr ? map_reserve(bytes) : ::mremap(newest.base, newest.size, bytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
      if (newest.base != nullptr) detail::poison(newest.base, newest.size);
      return false;
    }
    if (newest.base != nullptr) detail::poison(moved, bytes);
    newest = Mapping{.base = static_cast<char*>(moved), .size = bytes};
    return true;
  }
  // The newest mapping serves blocks that must stay where they are: a new one takes over.
  if (newest.size - newest.used >= bytes) return true;
  const auto free_slot = std::find_if(std::begin(mappings_), std::end(mappings_),
                                      [](const Mapping& mapping) { return mapping.base == nullptr; });
  if (free_slot == std::end(mappings_)) return false;
  void* fresh = map_reserve(bytes);
  if (fresh == MAP_FAILED) return false;
  // The old one keeps the pages of its blocks only (shrinking never moves a mapping).
  const std::size_t kept = whole_pages(newest.used);
  if (kept < newest.size) {
    detail::unpoison(newest.base + kept, newest.size - kept);
    if (::mremap(newest.base, newest.size, kept, 0) != MAP_FAILED) {
      newest.size = kept;
    } else {
      detail::poison(newest.base + kept, newest.size - kept);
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
  if (room < kUnit || bytes > room - kUnit) return nullptr;
  const std::size_t usable = std::max((bytes + kUnit - 1) / kUnit * kUnit, kUnit);
  if (usable > room - kUnit) return nullptr;
  char* block = newest.base + newest.used + kUnit;
  set_header(block, usable);
  detail::set_word_before(block, static_cast<std::uint64_t>(BlockKind::Reserve));
  detail::unpoison(block, usable);
  newest.used += kUnit + usable;
  newest.touched = std::max(newest.touched, newest.used);
  ++newest.blocks;
  ++blocks_;
  return block;
}

void* MemoryReserve::reallocate(void* block, std::size_t bytes) noexcept {
  Mapping* mapping = owner_of(block);
  if (mapping == nullptr) return nullptr;
  const std::size_t usable = header_of(block);
  char* end = static_cast<char*>(block) + usable;
  // The last block cut from the newest mapping grows or shrinks where it is.
  if (mapping == &mappings_[newest_] && end == mapping->base + mapping->used) {
    const std::size_t start = static_cast<std::size_t>(static_cast<char*>(block) - mapping->base);
    const std::size_t room = mapping->size - start;
    const std::size_t wanted = std::max((bytes + kUnit - 1) / kUnit * kUnit, kUnit);
    if (bytes <= room && wanted <= room) {
      set_header(block, wanted);
      detail::poison(block, usable);
      detail::unpoison(block, wanted);
      mapping->used = start + wanted;
      mapping->touched = std::max(mapping->touched, mapping->used);
      return block;
    }
    return nullptr;
  }
  void* moved = allocate(bytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(usable, bytes));
  free(block);
  return moved;
}

bool MemoryReserve::free(void* block) noexcept {
  Mapping* mapping = owner_of(block);
  if (mapping == nullptr) return false;
  char* header = static_cast<char*>(block) - kUnit;
  // The last block cut gives its room back at once.
  if (static_cast<char*>(block) + header_of(block) == mapping->base + mapping->used) {
    mapping->used = static_cast<std::size_t>(header - mapping->base);
  }
  detail::poison(header, kUnit + header_of(block));
  --blocks_;
  if (--mapping->blocks == 0) emptied(*mapping);
  return true;
}

bool MemoryReserve::holds(const void* block) const noexcept {
  return const_cast<MemoryReserve*>(this)->owner_of(block) != nullptr;
}

std::size_t MemoryReserve::usable_size(const void* block) noexcept { return header_of(block); }

std::size_t MemoryReserve::blocks_in_use() const noexcept { return blocks_; }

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
  if (mapping.touched > 0) (void)::madvise(mapping.base, whole_pages(mapping.touched), MADV_DONTNEED);
  mapping.touched = 0;
}

MemoryReserve& thread_reserve() noexcept {
  thread_local MemoryReserve reserve;
  return reserve;
}

}  // namespace vornik::memory
