// The C++ runtime's exception state of the module, defined here in place of the C++ library's,
// which rests on allocations that end the process when refused:
//
// - The exception globals (the exceptions a thread caught and has not finished): the library keeps
//   them in a thread-local of its own, which the C library allocates with malloc at a thread's
//   first throw, as the module is loaded with dlopen. Here they are in static TLS, which the C
//   library sets up with the thread's stack.
// - The memory a thrown exception lives in (the library's eh_alloc.cc): malloc, and where malloc
//   refuses, an emergency pool that the library allocates with malloc as the module loads. Where
//   that first malloc was refused there is no pool, and the first exception thrown while malloc
//   refuses has nowhere to live: the runtime calls std::terminate. Here the fallback is static
//   storage, which exists without an allocation.
//
// malloc is asked first, as the library does, so that the slots are free for the moments it
// refuses: an exception that outlives its moment (an exception_ptr a caller keeps) takes malloc's
// memory, not a slot. A slot holds one exception of up to 1 KiB with its header; the module
// throws std::bad_alloc and the C++ library's errors, tens of bytes, a thread one or two at once (a
// bad_alloc, and another thrown and caught while it unwinds), and the interpreter's lock lets one
// thread at a time run the module: 64 slots leave its own paths far from the end of them. Past it,
// with malloc refusing and every slot taken, std::terminate, as the library does.
//
// These are asked for as the link starts, and the core's archive comes before the C++ library
// (CMakeLists.txt): the library's eh_alloc.o is never pulled in, and if anything needed it, its
// definitions would clash with these and the link would fail rather than mix the two. A program
// linking the core with the shared C++ library (the tests, the benchmarks) exports them, so that
// the library's own throws, catches and frees use these too.
#include "core/exception_state.hpp"

#include <cxxabi.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

// The sizes are g++'s on x86_64, checked against the runtime by ExceptionState.HeadersAreTheRuntimes
// (tests/cpp/core/exception_state_test.cpp): check them so before building elsewhere.
#if !defined(__x86_64__) || !defined(__GLIBCXX__)
#error "the exception headers' sizes are those of g++'s runtime on x86_64"
#endif

namespace vornik::memory {
namespace {

struct alignas(64) Slot {
  unsigned char bytes[kExceptionSlotBytes];
};

constinit Slot slots[kExceptionSlots];
// A bit a slot, set while the slot holds an exception.
constinit std::atomic<std::uint64_t> taken_slots{0};
static_assert(kExceptionSlots == 64, "one bit of taken_slots a slot");

void* take_slot(std::size_t bytes) noexcept {
  if (bytes > kExceptionSlotBytes) return nullptr;
  std::uint64_t taken = taken_slots.load(std::memory_order_relaxed);
  while (taken != ~std::uint64_t{0}) {
    const int index = std::countr_one(taken);
    // Acquire: the slot's last exception, freed on any thread, is done with before it is reused.
    if (taken_slots.compare_exchange_weak(taken, taken | (std::uint64_t{1} << index), std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
      return slots[index].bytes;
    }
  }
  return nullptr;
}

// Gives back the slot `block` is, or says it is none.
bool give_slot(void* block) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const auto first = reinterpret_cast<std::uintptr_t>(&slots[0]);
  if (at < first || at >= first + sizeof(slots)) return false;
  const std::size_t index = (at - first) / sizeof(Slot);
  taken_slots.fetch_and(~(std::uint64_t{1} << index), std::memory_order_release);
  return true;
}

void* allocate_exception_block(std::size_t bytes) noexcept {
  void* block = std::malloc(bytes);
  if (block == nullptr) block = take_slot(bytes);
  if (block == nullptr) std::terminate();  // a throw has nothing to give when it cannot be made
  return block;
}

void free_exception_block(void* block) noexcept {
  if (!give_slot(block)) std::free(block);
}

}  // namespace

std::size_t exceptions_in_slots() noexcept {
  return static_cast<std::size_t>(std::popcount(taken_slots.load(std::memory_order_relaxed)));
}

}  // namespace vornik::memory

namespace __cxxabiv1 {

struct __cxa_eh_globals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

namespace {
__thread __cxa_eh_globals eh_globals __attribute__((tls_model("initial-exec")));
}  // namespace

using vornik::memory::kDependentBytes;
using vornik::memory::kThrownHeaderBytes;

// Seen by the whole program where the C++ library is a shared one (the tests): the module
// exports only its init function, so there they stay its own.
#pragma GCC visibility push(default)

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept { return &eh_globals; }
extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept { return &eh_globals; }

// The header is zeroed, as the runtime expects of a new one.
extern "C" void* __cxa_allocate_exception(std::size_t thrown_size) noexcept {
  auto* block = static_cast<unsigned char*>(vornik::memory::allocate_exception_block(kThrownHeaderBytes + thrown_size));
  std::memset(block, 0, kThrownHeaderBytes);
  return block + kThrownHeaderBytes;
}

extern "C" void __cxa_free_exception(void* thrown) noexcept {
  vornik::memory::free_exception_block(static_cast<unsigned char*>(thrown) - kThrownHeaderBytes);
}

extern "C" __cxa_dependent_exception* __cxa_allocate_dependent_exception() noexcept {
  void* block = vornik::memory::allocate_exception_block(kDependentBytes);
  std::memset(block, 0, kDependentBytes);
  return static_cast<__cxa_dependent_exception*>(block);
}

extern "C" void __cxa_free_dependent_exception(__cxa_dependent_exception* dependent) noexcept {
  vornik::memory::free_exception_block(dependent);
}

#pragma GCC visibility pop

}  // namespace __cxxabiv1

// The C++ library frees its pool here (valgrind calls it at exit); the slots are static, with
// nothing to free. Defined so that nothing can pull in the library's own.
namespace __gnu_cxx {
void __freeres() noexcept {}
}  // namespace __gnu_cxx
