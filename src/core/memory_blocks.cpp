#include "core/memory_blocks.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <mutex>

#include "core/memory_room.hpp"

namespace vornik::memory {

namespace {

using detail::word_before;

constexpr std::uint64_t kPageBits = 12;  // mappings are whole pages of at least 4 KiB

void* map(std::size_t bytes) noexcept {
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

// --- small blocks ---------------------------------------------------------------------------

// A slot is the word before its block and the block: 16 bytes and more, in steps of 16 up to 1 KiB,
// then each about a quarter larger, up to a block of kLargeBlock - 1 bytes. Slots start 8 bytes past
// a multiple of 16, so every block is 16-byte aligned.
constexpr std::size_t kSmallSteps = 64;

struct SlotSizes {
  std::array<std::size_t, 96> size{};
  std::size_t count = 0;
};

constexpr SlotSizes make_slot_sizes() {
  SlotSizes sizes;
  for (std::size_t i = 0; i < kSmallSteps; ++i) sizes.size[sizes.count++] = 16 * (i + 1);
  std::size_t slot = 16 * kSmallSteps;
  while (slot - 8 < kLargeBlock - 1) {
    slot = std::min((slot + slot / 4 + 15) / 16 * 16, (kLargeBlock - 1 + 8 + 15) / 16 * 16);
    sizes.size[sizes.count++] = slot;
  }
  return sizes;
}

constexpr SlotSizes kSlots = make_slot_sizes();
static_assert(kSlots.count <= kSlots.size.size());

std::size_t class_of(std::size_t bytes) noexcept {
  const std::size_t slot = bytes + 8;
  if (slot <= 16 * kSmallSteps) return slot <= 16 ? 0 : (slot + 15) / 16 - 1;
  std::size_t cls = kSmallSteps;
  while (kSlots.size[cls] < slot) ++cls;
  return cls;
}

constexpr std::size_t kChunk = std::size_t{256} << 10;
constexpr std::size_t kFirstSlot = 24;  // past the chunk's link, 8 bytes short of a multiple of 16
constexpr std::size_t kPooledChunks = 128;  // 32 MiB kept for the next calls, on any thread

// Chunks no thread uses, linked through their first word.
class ChunkPool {
 public:
  void* take() noexcept {
    const std::lock_guard lock(mutex_);
    if (first_ == nullptr) return nullptr;
    void* chunk = first_;
    first_ = *static_cast<void**>(chunk);
    --count_;
    return chunk;
  }

  // A thread's chunks, linked: kept up to the pool's room, the rest unmapped.
  void give(void* chunks) noexcept {
    void* unmapped = nullptr;
    {
      const std::lock_guard lock(mutex_);
      while (chunks != nullptr && count_ < kPooledChunks) {
        void* next = *static_cast<void**>(chunks);
        *static_cast<void**>(chunks) = first_;
        first_ = chunks;
        ++count_;
        chunks = next;
      }
      unmapped = chunks;
    }
    unmap_all(unmapped);
  }

  void clear() noexcept {
    void* chunks = nullptr;
    {
      const std::lock_guard lock(mutex_);
      chunks = first_;
      first_ = nullptr;
      count_ = 0;
    }
    unmap_all(chunks);
  }

 private:
  static void unmap_all(void* chunks) noexcept {
    while (chunks != nullptr) {
      void* next = *static_cast<void**>(chunks);
      ::munmap(chunks, kChunk);
      chunks = next;
    }
  }

  std::mutex mutex_;
  void* first_ = nullptr;
  std::size_t count_ = 0;
};

ChunkPool& pool() noexcept {
  // Never destroyed: a thread may give its chunks back while the process exits.
  static ChunkPool* const chunks = [] {
    auto* made = new ChunkPool;
    add_giver_back(&give_back_pooled_chunks);
    return made;
  }();
  return *chunks;
}

// Mappings of large blocks freed, kept for the next blocks of about their size: a call's lists and
// arrays grow through the same sizes, and a mapping made anew costs a fault for each page the block
// touches. Up to kCachedBytes, on any thread.
constexpr std::size_t kCachedMappings = 32;
constexpr std::size_t kCachedBytes = std::size_t{16} << 20;

class MappingCache {
 public:
  // A mapping of `length` bytes or up to twice that; null when none is kept. `length` is set to
  // the mapping's own.
  void* take(std::size_t& length) noexcept {
    const std::lock_guard lock(mutex_);
    std::size_t best = kCachedMappings;
    for (std::size_t i = 0; i < count_; ++i) {
      if (cached_[i].length >= length && cached_[i].length <= 2 * length &&
          (best == kCachedMappings || cached_[i].length < cached_[best].length)) {
        best = i;
      }
    }
    if (best == kCachedMappings) return nullptr;
    const Mapping taken = cached_[best];
    cached_[best] = cached_[--count_];
    bytes_ -= taken.length;
    length = taken.length;
    return taken.base;
  }

  // False when it is not kept: the caller unmaps it.
  bool give(void* base, std::size_t length) noexcept {
    const std::lock_guard lock(mutex_);
    if (count_ == kCachedMappings || length > kCachedBytes - bytes_) return false;
    cached_[count_++] = Mapping{base, length};
    bytes_ += length;
    return true;
  }

  void clear() noexcept {
    Mapping dropped[kCachedMappings];
    std::size_t count = 0;
    {
      const std::lock_guard lock(mutex_);
      for (; count < count_; ++count) dropped[count] = cached_[count];
      count_ = 0;
      bytes_ = 0;
    }
    for (std::size_t i = 0; i < count; ++i) ::munmap(dropped[i].base, dropped[i].length);
  }

 private:
  struct Mapping {
    void* base = nullptr;
    std::size_t length = 0;
  };

  std::mutex mutex_;
  Mapping cached_[kCachedMappings];
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

MappingCache& mapping_cache() noexcept {
  static MappingCache* const cache = [] {
    auto* made = new MappingCache;  // never destroyed, as the pool
    add_giver_back([]() noexcept { mapping_cache().clear(); });
    return made;
  }();
  return *cache;
}

}  // namespace

std::size_t whole_pages(std::size_t bytes) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// --- large blocks: [word][block...] at 16 bytes into a mapping of their own --------------------

void* large_allocate(std::size_t bytes, bool zeroed) noexcept {
  if (bytes > SIZE_MAX / 2) return nullptr;
  std::size_t length = whole_pages(bytes + 16);
  char* mapped = static_cast<char*>(mapping_cache().take(length));
  // A kept mapping holds what its last block left: dropped pages read as zero again.
  if (mapped != nullptr && zeroed) (void)::madvise(mapped, length, MADV_DONTNEED);
  if (mapped == nullptr) mapped = static_cast<char*>(map(length));
  if (mapped == nullptr) return nullptr;
  void* block = mapped + 16;
  word_before(block) = length | detail::kOurs | detail::kLarge;
  return block;
}

void* large_reallocate(void* block, std::size_t bytes) noexcept {
  if (bytes > SIZE_MAX / 2) return nullptr;
  const std::size_t length = word_before(block) >> kPageBits << kPageBits;
  const std::size_t wanted = whole_pages(bytes + 16);
  if (wanted == length) return block;
  void* moved = ::mremap(static_cast<char*>(block) - 16, length, wanted, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  void* moved_block = static_cast<char*>(moved) + 16;
  word_before(moved_block) = wanted | detail::kOurs | detail::kLarge;
  return moved_block;
}

void large_free(void* block) noexcept {
  const std::size_t length = word_before(block) >> kPageBits << kPageBits;
  void* base = static_cast<char*>(block) - 16;
  if (!mapping_cache().give(base, length)) ::munmap(base, length);
}

std::size_t large_usable_size(const void* block) noexcept {
  return (word_before(block) >> kPageBits << kPageBits) - 16;
}

// --- small heap -------------------------------------------------------------------------------

SmallHeap::~SmallHeap() {
  // Blocks still in use are someone's: their chunks stay mapped.
  if (live_ == 0) emptied();
}

void* SmallHeap::allocate(std::size_t bytes, std::size_t& fresh) noexcept {
  fresh = 0;
  const std::size_t cls = class_of(bytes);
  if (void* block = free_lists_[cls]) {
    free_lists_[cls] = *static_cast<void**>(block);
    ++live_;
    return block;
  }
  const std::size_t slot = kSlots.size[cls];
  if (static_cast<std::size_t>(end_ - next_) < slot) {
    void* chunk = pool().take();
    if (chunk == nullptr) {
      chunk = map(kChunk);
      if (chunk == nullptr) return nullptr;
      fresh = kChunk;
    }
    *static_cast<void**>(chunk) = chunks_;
    chunks_ = chunk;
    next_ = static_cast<char*>(chunk) + kFirstSlot;
    end_ = static_cast<char*>(chunk) + kChunk;
  }
  void* block = next_ + 8;
  next_ += slot;
  word_before(block) = cls << 4 | detail::kOurs | detail::kSmall;
  ++live_;
  return block;
}

void SmallHeap::free(void* block) noexcept {
  const std::size_t cls = word_before(block) >> 4;
  *static_cast<void**>(block) = free_lists_[cls];
  free_lists_[cls] = block;
  if (--live_ == 0) emptied();
}

std::size_t SmallHeap::usable_size(const void* block) noexcept { return kSlots.size[word_before(block) >> 4] - 8; }

// Every block is free: the chunks go back to the pool for the next call, on any thread.
void SmallHeap::emptied() noexcept {
  if (chunks_ == nullptr) return;
  pool().give(chunks_);
  chunks_ = nullptr;
  next_ = end_ = nullptr;
  for (void*& list : free_lists_) list = nullptr;
}

void give_back_pooled_chunks() noexcept { pool().clear(); }

}  // namespace vornik::memory
