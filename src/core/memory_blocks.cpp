#include "core/memory_blocks.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

#include "core/memory_reserve.hpp"
#include "core/per_thread.hpp"
#include "core/memory_room.hpp"
#include "core/memory_shelf.hpp"
#include "core/memory_system.hpp"

namespace vornik::memory {

namespace {

using detail::block_freed;
using detail::block_made;
using detail::lift_marks;
using detail::load_word;
using detail::no_access;
using detail::set_word_before;
using detail::store_word;
using detail::word_before;

constexpr auto kind_bits(BlockKind kind) noexcept { return static_cast<std::uint64_t>(kind); }

// --- small blocks ---------------------------------------------------------------------------

// A slot is the word before its block and the block: 16 bytes and more, in steps of 16 up to 1 KiB,
// then each about a quarter larger, up to a block of kLargeBlock - 1 bytes. Slots start 8 bytes past
// a multiple of 16, so every block is 16-byte aligned, and a slot ends at least 8 bytes before its
// chunk does.
constexpr std::size_t kSmallSteps = 64;
// A small block's word and the next one's, on either side of it, are its redzone.
constexpr std::size_t kSmallRedzone = 8;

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

// A small block's word: its heap, the size asked (kept only where a checker is told), its size
// class, its kind.
constexpr unsigned kHeapShift = 32;
constexpr unsigned kAskedShift = 12;
constexpr std::uint64_t kAskedMask = 0xffff'f000;
constexpr std::uint64_t kClassMask = 0xff0;
static_assert(kLargeBlock - 1 <= kAskedMask >> kAskedShift);

std::uint64_t small_word(std::uint64_t heap, std::size_t cls, std::size_t asked) noexcept {
  return heap << kHeapShift | asked << kAskedShift | cls << 4 | kind_bits(BlockKind::Small);
}
std::size_t class_in(std::uint64_t word) noexcept { return (word & kClassMask) >> 4; }
std::size_t asked_in(std::uint64_t word) noexcept { return (word & kAskedMask) >> kAskedShift; }

constexpr std::size_t kChunk = std::size_t{256} << 10;
constexpr std::size_t kFirstSlot = 24;  // past the chunk's link, 8 bytes short of a multiple of 16
constexpr std::size_t kPooledChunks = 128;  // 32 MiB kept for the next calls, on any thread

void* next_chunk(void* chunk) noexcept { return reinterpret_cast<void*>(load_word(chunk)); }
void link_chunk(void* chunk, void* next) noexcept { store_word(chunk, reinterpret_cast<std::uint64_t>(next)); }

using ChunkPool = Shelf<void*, kPooledChunks>;

ChunkPool& pool() noexcept {
  static Immortal<ChunkPool> chunks(kPooledChunks * kChunk);
  return *chunks;
}

// Mappings of large blocks freed, kept for the next blocks of about their size: a call's lists and
// arrays grow through the same sizes, and a mapping made anew costs a fault for each page the block
// touches. Up to 16 MiB, on any thread.
struct Mapping {
  void* base = nullptr;
  std::size_t length = 0;
};

using MappingCache = Shelf<Mapping, 32>;

MappingCache& mapping_cache() noexcept {
  static Immortal<MappingCache> cache(std::size_t{16} << 20);
  return *cache;
}

void give_back_cached_mappings() noexcept {
  mapping_cache().clear([](Mapping& mapping) { unmap(mapping.base, mapping.length); });
}

// What the shelves keep goes back before the process is refused anything.
constinit GiverBack pooled_chunks_giver{&give_back_pooled_chunks, GiverBack::Order::Pool};
constinit GiverBack cached_mappings_giver{&give_back_cached_mappings, GiverBack::Order::Pool};
[[maybe_unused]] const bool kGiversAdded = [] {
  add_giver_back(pooled_chunks_giver);
  add_giver_back(cached_mappings_giver);
  return true;
}();

std::atomic<std::uint64_t> heaps_made{0};
std::atomic<std::size_t> stray_frees{0};

}  // namespace

std::size_t whole_pages(std::size_t bytes) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

void unmap(void* base, std::size_t bytes) noexcept {
  lift_marks(base, bytes);
  ::munmap(base, bytes);
}

// --- large blocks: [size asked][word][block...] at 16 bytes into a mapping of their own ---------

namespace {
constexpr std::uint64_t kPageBits = 12;  // mappings are whole pages of at least 4 KiB

std::size_t mapping_length(const void* block) noexcept { return word_before(block) >> kPageBits << kPageBits; }
std::size_t large_asked(const void* block) noexcept { return load_word(static_cast<const char*>(block) - 16); }

// The large block of `bytes` at 16 bytes into `length` mapped at `base`, holding what `held` says.
// Its redzone is its header only: the mapping ends with it, the rest of its last page past the
// size asked no access.
void* large_block_in(void* base, std::size_t length, std::size_t bytes, detail::Held held) noexcept {
  auto* block = static_cast<char*>(base) + 16;
  no_access(base, 16);
  store_word(base, bytes);
  set_word_before(block, length | kind_bits(BlockKind::Large));
  no_access(block + bytes, length - 16 - bytes);
  block_made(block, bytes, 0, held);
  return block;
}
}  // namespace

void* large_allocate(std::size_t bytes, bool zeroed) noexcept {
  if (bytes > SIZE_MAX / 2) return nullptr;
  std::size_t length = whole_pages(bytes + 16);
  void* mapped = nullptr;
  // A kept mapping holds what its last block left; a zeroed block is mapped anew, which costs no
  // more than dropping the kept one's pages and tells tools such as valgrind that it reads as zero.
  if (!zeroed) {
    if (std::optional<Mapping> kept = mapping_cache().take([&](const Mapping& mapping) {
          return mapping.length >= length && mapping.length <= 2 * length;
        })) {
      mapped = kept->base;
      length = kept->length;
    }
  }
  if (mapped == nullptr) mapped = system_map(length);
  if (mapped == nullptr) return nullptr;
  return large_block_in(mapped, length, bytes, {.bytes = zeroed ? bytes : 0});
}

void* large_reallocate(void* block, std::size_t bytes) noexcept {
  if (bytes > SIZE_MAX / 2) return nullptr;
  const std::size_t length = mapping_length(block);
  const std::size_t wanted = whole_pages(bytes + 16);
  void* base = static_cast<char*>(block) - 16;
  const std::size_t asked = large_asked(block);
  if (wanted == length) {
    detail::block_resized(block, asked, bytes, 0);
    store_word(base, bytes);
    return block;
  }
  // Freed and made again where it lands, what it held kept (to memcheck, as written or not),
  // told before the old pages can be another's. The sanitizer's marks do not move with the pages.
  const detail::Held held = detail::block_moving(block, asked, length - 16, 0);
  lift_marks(base, length);
  void* moved = system_remap(base, length, wanted);
  if (moved == nullptr) {
    (void)large_block_in(base, length, asked, held);
    return nullptr;
  }
  return large_block_in(moved, wanted, bytes, held);
}

void large_free(void* block) noexcept {
  Mapping mapping{static_cast<char*>(block) - 16, mapping_length(block)};
  block_freed(block, mapping.length - 16, 0);  // its header stays out of bounds
  if (!mapping_cache().give(mapping, mapping.length)) unmap(mapping.base, mapping.length);
}

std::size_t large_usable_size(const void* block) noexcept { return mapping_length(block) - 16; }

// --- C library blocks behind a header of the module's: [alignment bytes, the word last][block] -----

void* wrapped_allocate(std::size_t bytes, std::size_t alignment) noexcept {
  alignment = std::max<std::size_t>(alignment, 16);
  if (bytes > SIZE_MAX - alignment) return nullptr;
  void* base = system_malloc(bytes + alignment, alignment);
  if (base == nullptr) return nullptr;
  void* block = static_cast<char*>(base) + alignment;
  detail::with_marks([block, base, alignment](auto marks) {
    set_word_before(block, std::uint64_t{alignment} << 4 | kind_bits(BlockKind::Wrapped), marks);
    marks.no_access(base, alignment);  // the header: the C library's block starts there, the caller's after it
  });
  return block;
}

namespace {
template <class Marks>
void wrapped_free(void* block, std::uint64_t word, Marks marks) noexcept {
  const std::size_t alignment = word >> 4;
  void* base = static_cast<char*>(block) - alignment;
  marks.lift_marks(base, alignment);
  std::free(base);
}
}  // namespace

// --- small heap -------------------------------------------------------------------------------

// Ids wrap after 2^32 threads; one shared by two heaps alive at once would need as many between.
SmallHeap::SmallHeap() noexcept : id_((heaps_made.fetch_add(1) + 1) & 0xffff'ffff) {}

SmallHeap::~SmallHeap() {
  // Blocks still in use are someone's: their chunks stay mapped.
  if (live_ == 0) emptied();
}

// The busiest paths ask once whether memcheck is to be told (memory_marks.hpp).
void* SmallHeap::allocate(std::size_t bytes, std::size_t& fresh) noexcept {
  return detail::with_marks([this, bytes, &fresh](auto marks) -> void* {
    fresh = 0;
    const std::size_t cls = class_of(bytes);
    if (void* block = free_lists_[cls]) {
      free_lists_[cls] = reinterpret_cast<void*>(marks.load_word(block));
      if constexpr (marks.kChecked) set_word_before(block, small_word(id_, cls, bytes), marks);
      marks.block_made(block, bytes, kSmallRedzone, {});
      ++live_;
      return block;
    }
    const std::size_t slot = kSlots.size[cls];
    if (static_cast<std::size_t>(end_ - next_) < slot) {
      std::optional<void*> pooled = pool().take([](void*) { return true; });
      void* chunk = pooled.value_or(nullptr);
      if (chunk == nullptr) {
        chunk = system_map(kChunk);
        if (chunk == nullptr) return nullptr;
        fresh = kChunk;
      }
      marks.no_access(chunk, kChunk);
      link_chunk(chunk, chunks_);
      chunks_ = chunk;
      next_ = static_cast<char*>(chunk) + kFirstSlot;
      end_ = static_cast<char*>(chunk) + kChunk;
    }
    void* block = next_ + 8;
    next_ += slot;
    set_word_before(block, small_word(id_, cls, marks.kChecked ? bytes : 0), marks);
    marks.block_made(block, bytes, kSmallRedzone, {});
    ++live_;
    return block;
  });
}

// `block`, whose word is `word`: false (nothing done) when it is another heap's.
template <class Marks>
bool SmallHeap::free_with(void* block, std::uint64_t word, Marks marks) noexcept {
  if (word >> kHeapShift != id_) return false;
  const std::size_t cls = class_in(word);
  marks.block_freed(block, kSlots.size[cls] - 8, kSmallRedzone);
  marks.store_word(block, reinterpret_cast<std::uint64_t>(free_lists_[cls]));
  free_lists_[cls] = block;
  if (--live_ == 0) emptied();
  return true;
}

bool SmallHeap::resize_in_place(void* block, std::size_t bytes) noexcept {
  return detail::with_marks([this, block, bytes](auto marks) {
    const std::uint64_t word = word_before(block, marks);
    const std::size_t cls = class_in(word);
    if (bytes > kSlots.size[cls] - 8 || word >> kHeapShift != id_) return false;
    if constexpr (marks.kChecked) {
      marks.block_resized(block, asked_in(word), bytes, kSmallRedzone);
      set_word_before(block, small_word(id_, cls, bytes), marks);
    }
    return true;
  });
}

// Every block is free: the chunks go back to the pool for the next call, on any thread.
void SmallHeap::emptied() noexcept {
  while (chunks_ != nullptr) {
    void* chunk = chunks_;
    chunks_ = next_chunk(chunk);
    if (!pool().give(chunk, kChunk)) unmap(chunk, kChunk);
  }
  next_ = end_ = nullptr;
  for (void*& list : free_lists_) list = nullptr;
}

namespace {
PerThread<SmallHeap>& heaps() noexcept {
  static PerThread<SmallHeap> heap(Teardown::Last);
  return heap;
}
}  // namespace

SmallHeap* map_small_heap() noexcept { return heaps().map_or_null(); }

SmallHeap* small_heap_if_made() noexcept { return heaps().if_made(); }

void free_block(void* block) noexcept {
  if (block == nullptr) return;
  detail::with_marks([block](auto marks) {
    const std::uint64_t word = word_before(block, marks);
    switch (static_cast<BlockKind>(word & detail::kKindBits)) {
      case BlockKind::Small: {
        // A thread whose heap is gone (it exited) or was never made frees none of its own blocks.
        SmallHeap* heap = small_heap_if_made();
        if (heap == nullptr || !heap->free_with(block, word, marks)) stray_frees.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      case BlockKind::Large: large_free(block); return;
      case BlockKind::Reserve:
        if (MemoryReserve* reserve = thread_reserve_if_made()) (void)reserve->free(block);
        return;
      case BlockKind::Wrapped: wrapped_free(block, word, marks); return;
    }
  });
}

std::size_t usable_size(const void* block) noexcept {
  return detail::with_marks([block](auto marks) -> std::size_t {
    const std::uint64_t word = word_before(block, marks);
    switch (static_cast<BlockKind>(word & detail::kKindBits)) {
      case BlockKind::Small: return kSlots.size[class_in(word)] - 8;
      case BlockKind::Large: return (word >> kPageBits << kPageBits) - 16;
      case BlockKind::Reserve: return MemoryReserve::usable_size(block);
      case BlockKind::Wrapped: return 0;  // not asked: the module's C++ knows its sizes
    }
    return 0;
  });
}

// Where a checker is told, every small block's word holds its size asked.
std::size_t detail::checked_contents_size(const void* block, std::size_t usable) noexcept {
  const std::uint64_t word = word_before(block);
  switch (static_cast<BlockKind>(word & detail::kKindBits)) {
    case BlockKind::Small: return asked_in(word);
    case BlockKind::Large: return large_asked(block);
    case BlockKind::Reserve: return MemoryReserve::asked_size(block);
    case BlockKind::Wrapped: return usable;  // never moved: the module's C++ knows its sizes
  }
  return usable;
}

void give_back_pooled_chunks() noexcept {
  pool().clear([](void*& chunk) { unmap(chunk, kChunk); });
}

std::size_t kept_bytes() noexcept { return pool().bytes() + mapping_cache().bytes(); }

std::size_t strays() noexcept { return stray_frees.load(std::memory_order_relaxed); }

}  // namespace vornik::memory
