// Objects each thread has its own of (its small heap, its parser, the lists a walk reuses), kept
// in memory the module maps for the thread and reached through one pointer of static TLS.
//
//   PerThread<SpareLists>& spare_lists() noexcept {
//     static memory::PerThread<SpareLists> lists;
//     return lists;
//   }
//   if (!memory::enter_thread()) ...;       // as every call of the module starts: MemoryError
//   spare_lists().in_call().take(...);      // made on the thread's first use
//   if (SpareLists* lists = spare_lists().if_made()) lists->clear();  // maps and makes nothing
//
// Why not `thread_local`: the module is loaded with dlopen, so the C library would allocate each
// thread's copy of its thread-locals with malloc at the thread's first use, and register each
// destructor with malloc too; under an address-space or data limit either refusal ends the
// process ("cannot allocate memory for thread-local data: ABORT"). Here a thread's objects live
// in one mapping of kThreadBlockBytes, made as the thread's first call starts (a refusal is an
// error the call returns) and unmapped as the thread exits, through a pthread key, whose
// destructor needs no memory. The module's TLS segment holds only the pointer to that mapping and
// the C++ runtime's exception globals (exception_state.cpp), both in static TLS, which the C library
// sets up with the thread's stack.
//
// The objects are made on a thread's first use of each, and destroyed as it exits, newest first;
// those marked Teardown::Last (the heaps that the others' blocks are freed into) after all others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace vornik::memory {

/// The bytes mapped for each thread's objects (what they take is checked as they are registered).
inline constexpr std::size_t kThreadBlockBytes = std::size_t{16} << 10;

enum class Teardown : bool { Normal, Last };

namespace detail {
inline constexpr std::size_t kMaxSlots = 32;
inline constexpr std::size_t kNoSlot = ~std::size_t{0};

struct ThreadBlock {
  std::uint32_t made = 0;  // a bit for each slot whose object is made
  std::uint32_t made_count = 0;
  std::uint8_t order[kMaxSlots]{};  // the slots in the order their objects were made
};

// The calling thread's block: null until its first call, and once it has exited. `__thread`, not
// `thread_local`: a plain pointer, read without a wrapper call.
extern __thread ThreadBlock* this_thread_block __attribute__((tls_model("initial-exec")));

// Where each slot's object lies in every block.
extern std::size_t slot_offsets[kMaxSlots];

struct SlotType {
  std::size_t size;
  std::size_t alignment;
  void (*make)(void*) noexcept;
  void (*unmake)(void*) noexcept;
  Teardown teardown;
};

/// Registers one more object for every thread: its slot, or kNoSlot when the block is full.
std::size_t add_slot(const SlotType& type) noexcept;

/// The calling thread's block, mapped now if it has none; null when the system refuses.
ThreadBlock* thread_block() noexcept;

/// Makes the object of `slot` in `block`. A slot the block had no room for (kNoSlot: more objects
/// registered than kMaxSlots or kThreadBlockBytes hold) ends the process: the module's own fault.
void* make_object(ThreadBlock* block, std::size_t slot) noexcept;

/// The object of `slot` in `block`, made now if it is not yet.
inline void* object_in(ThreadBlock* block, std::size_t slot) noexcept {
  if (slot >= kMaxSlots || (block->made >> slot & 1) == 0) [[unlikely]] return make_object(block, slot);
  return reinterpret_cast<char*>(block) + slot_offsets[slot];
}
/// The object of `slot` in `block` if it has been made; null otherwise.
inline void* made_object_in(ThreadBlock* block, std::size_t slot) noexcept {
  if (slot >= kMaxSlots || (block->made >> slot & 1) == 0) return nullptr;
  return reinterpret_cast<char*>(block) + slot_offsets[slot];
}

/// The calling thread's block for a thread outside any call: mapped now, the process ended when the
/// system refuses it.
ThreadBlock* thread_block_outside_a_call() noexcept;
}  // namespace detail

/// Maps the calling thread's block if it has none: false when the system refuses it. Every call
/// of the module starts here, so that nothing within it meets a refusal it cannot report.
[[nodiscard]] inline bool enter_thread() noexcept {
  return detail::this_thread_block != nullptr || detail::thread_block() != nullptr;
}

/// One object of type T for each thread. Construct in static storage (a function's static).
template <class T>
class PerThread {
  static_assert(std::is_nothrow_default_constructible_v<T> && std::is_nothrow_destructible_v<T>);

 public:
  explicit PerThread(Teardown teardown = Teardown::Normal) noexcept
      : slot_(detail::add_slot({sizeof(T), alignof(T), &make, &unmake, teardown})) {}
  PerThread(const PerThread&) = delete;
  PerThread& operator=(const PerThread&) = delete;

  /// The calling thread's object, within a call, made on first use. Every call maps the thread's
  /// block as it starts (enter_thread), so this maps nothing there; on a thread outside any call
  /// (a test's) it maps the block, and the process ends when the system refuses it.
  [[nodiscard]] T& in_call() noexcept {
    detail::ThreadBlock* block = detail::this_thread_block;
    if (block == nullptr) [[unlikely]] block = detail::thread_block_outside_a_call();
    return *static_cast<T*>(detail::object_in(block, slot_));
  }

  /// The calling thread's object, made on first use, the thread's block mapped first if it has
  /// none; null when the system refuses that mapping. For what may run on a thread before its
  /// first call.
  [[nodiscard]] T* map_or_null() noexcept {
    detail::ThreadBlock* block = detail::this_thread_block;
    if (block == nullptr) [[unlikely]] {
      block = detail::thread_block();
      if (block == nullptr) return nullptr;
    }
    return static_cast<T*>(detail::object_in(block, slot_));
  }

  /// The calling thread's object if it was made; null otherwise. Maps and makes nothing: for
  /// paths that free, which must work on any thread.
  [[nodiscard]] T* if_made() noexcept {
    detail::ThreadBlock* block = detail::this_thread_block;
    return block == nullptr ? nullptr : static_cast<T*>(detail::made_object_in(block, slot_));
  }

 private:
  static void make(void* at) noexcept { new (at) T(); }
  static void unmake(void* at) noexcept { static_cast<T*>(at)->~T(); }

  std::size_t slot_;
};

/// Objects registered and bytes of the block they take, for the tests.
struct ThreadBlockUse {
  std::size_t slots;
  std::size_t bytes;
};
[[nodiscard]] ThreadBlockUse thread_block_use() noexcept;

}  // namespace vornik::memory
