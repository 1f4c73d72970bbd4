// Each thread's block: mapped at its first call, its objects made on first use, unmapped at exit.
#include "core/per_thread.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/memory_system.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vornik::memory {

namespace detail {
__thread ThreadBlock* this_thread_block __attribute__((tls_model("initial-exec"))) = nullptr;
std::size_t slot_offsets[kMaxSlots]{};
}  // namespace detail

namespace {

// The leak checker scans the program's data, stacks and TLS, not the module's own mappings: the
// blocks a thread's objects hold are reachable through its block, which is registered as a root.
void watch_block(void* block) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_register_root_region(block, kThreadBlockBytes);
#else
  (void)block;
#endif
}

void unwatch_block(void* block) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_unregister_root_region(block, kThreadBlockBytes);
#else
  (void)block;
#endif
}

using detail::kMaxSlots;
using detail::kNoSlot;
using detail::SlotType;
using detail::ThreadBlock;

// Slots are added as the objects' statics are first reached, on any thread; blocks mapped before
// an addition have its room too, as every block is kThreadBlockBytes.
constinit std::mutex adding;
constinit SlotType slot_types[kMaxSlots]{};
constinit std::atomic<std::size_t> slot_count{0};
constinit std::size_t next_offset = sizeof(ThreadBlock);

void unmake_objects(ThreadBlock& block, Teardown teardown) noexcept {
  for (std::size_t i = block.made_count; i-- > 0;) {
    const std::size_t slot = block.order[i];
    if ((block.made >> slot & 1) == 0 || slot_types[slot].teardown != teardown) continue;
    slot_types[slot].unmake(reinterpret_cast<char*>(&block) + detail::slot_offsets[slot]);
    block.made &= ~(std::uint32_t{1} << slot);
  }
}

// The key's destructor, as a thread exits: the C library calls it with the block, needing no
// memory. The heaps go last, as the other objects free their blocks into them.
void release_block(void* value) noexcept {
  auto* block = static_cast<ThreadBlock*>(value);
  detail::this_thread_block = block;
  // An object's destructor may make another: a few rounds see every one gone.
  for (int round = 0; round < 4 && block->made != 0; ++round) {
    unmake_objects(*block, Teardown::Normal);
    unmake_objects(*block, Teardown::Last);
  }
  detail::this_thread_block = nullptr;
  if (block->made == 0) {
    unwatch_block(block);
    ::munmap(block, kThreadBlockBytes);
  }
}

// The key whose destructor unmaps a thread's block as it exits (none yet: kNoKey). Made at the first
// call that finds it missing: where the process has used up its keys, that call is refused (a block
// without the key would outlive its thread), and the next call tries again. Two threads making it at
// once keep the first published; no lock, so a fork meanwhile leaves the child nothing held.
constexpr std::int64_t kNoKey = -1;
constinit std::atomic<std::int64_t> block_key{kNoKey};

std::optional<pthread_key_t> the_block_key() noexcept {
  std::int64_t key = block_key.load(std::memory_order_acquire);
  if (key != kNoKey) return static_cast<pthread_key_t>(key);
  pthread_key_t made{};
  if (pthread_key_create(&made, &release_block) != 0) return std::nullopt;
  if (block_key.compare_exchange_strong(key, static_cast<std::int64_t>(made), std::memory_order_acq_rel)) return made;
  (void)pthread_key_delete(made);
  return static_cast<pthread_key_t>(key);
}

}  // namespace

std::size_t detail::add_slot(const SlotType& type) noexcept {
  const std::lock_guard guard(adding);
  const std::size_t count = slot_count.load(std::memory_order_relaxed);
  const std::size_t offset = (next_offset + type.alignment - 1) / type.alignment * type.alignment;
  if (count == kMaxSlots || offset + type.size > kThreadBlockBytes) return kNoSlot;
  slot_types[count] = type;
  slot_offsets[count] = offset;
  next_offset = offset + type.size;
  slot_count.store(count + 1, std::memory_order_release);
  return count;
}

ThreadBlock* detail::thread_block() noexcept {
  if (this_thread_block != nullptr) return this_thread_block;
  const std::optional<pthread_key_t> key = the_block_key();
  if (!key) return nullptr;
  void* mapped = system_map(kThreadBlockBytes);
  if (mapped == nullptr) return nullptr;
  auto* block = new (mapped) ThreadBlock();
  // A key past the first 32 takes memory of the C library on a thread's first use: its refusal
  // is an error code here, and the call is refused as for the mapping.
  if (pthread_setspecific(*key, block) != 0) {
    ::munmap(mapped, kThreadBlockBytes);
    return nullptr;
  }
  watch_block(block);
  this_thread_block = block;
  return block;
}

namespace {
[[noreturn]] void end_process(const char* text, std::size_t size) noexcept {
  (void)!::write(STDERR_FILENO, text, size);
  std::abort();
}
}  // namespace

void* detail::make_object(ThreadBlock* block, std::size_t slot) noexcept {
  if (slot >= kMaxSlots || slot >= slot_count.load(std::memory_order_acquire)) [[unlikely]] {
    static constexpr char kText[] = "vornik: more objects of each thread registered than its block has slots for\n";
    end_process(kText, sizeof(kText) - 1);
  }
  // An object made again as the thread exits (a destructor reached it) may find the order full of
  // those gone: it keeps the made ones, each at its latest making, at most kMaxSlots - 1 of them
  // with this one not yet made.
  if (block->made_count == kMaxSlots) {
    std::uint32_t kept = 0;
    std::uint32_t seen = 0;
    for (std::uint32_t i = kMaxSlots; i-- > 0;) {
      const std::uint32_t bit = std::uint32_t{1} << block->order[i];
      if ((block->made & bit) != 0 && (seen & bit) == 0) block->order[kMaxSlots - 1 - kept++] = block->order[i];
      seen |= bit;
    }
    std::copy(block->order + kMaxSlots - kept, block->order + kMaxSlots, block->order);
    block->made_count = kept;
  }
  void* at = reinterpret_cast<char*>(block) + slot_offsets[slot];
  slot_types[slot].make(at);
  block->made |= std::uint32_t{1} << slot;
  block->order[block->made_count++] = static_cast<std::uint8_t>(slot);
  return at;
}

ThreadBlock* detail::thread_block_outside_a_call() noexcept {
  ThreadBlock* block = thread_block();
  if (block == nullptr) [[unlikely]] {
    static constexpr char kText[] = "vornik: the system refused a thread's state, outside a call of the module\n";
    end_process(kText, sizeof(kText) - 1);
  }
  return block;
}

ThreadBlockUse thread_block_use() noexcept {
  const std::lock_guard guard(adding);
  return {slot_count.load(std::memory_order_relaxed), next_offset};
}

}  // namespace vornik::memory
