// The module's operator new and delete: a block of the C library behind a header of the module's,
// and for a block of 64 KiB or more a mapping of its own (memory_blocks.hpp), with every block
// counted against the room the process has (memory_room.hpp), and refused, with std::bad_alloc,
// where that room is spent, as where the C library refuses it. Under a memory cgroup the C library
// refuses nothing: the kernel ends the process that passes the limit.
//
// The module exports only its init function, so these replace operator new for its own code (and
// the C++ library compiled into it), never for the rest of the process; a delete reads only the
// header its new wrote, whatever malloc the process runs with. The sanitizers bring their own,
// which they need to check what they check.
#include <cstdlib>
#include <new>

#include "core/memory_blocks.hpp"
#include "core/memory_room.hpp"

#if !defined(__SANITIZE_ADDRESS__)

namespace {

// The header of the module's in front of the block, and the C library's own word, rounded up.
constexpr std::size_t kBlockOverhead = 32;

void* allocate(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  // A larger request is beyond any room, and below it the sum counted next cannot wrap.
  using vornik::memory::kLargestRequest;
  if (size > kLargestRequest || alignment > kLargestRequest) return nullptr;
  if (!vornik::memory::take(size + kBlockOverhead + (alignment > 16 ? alignment : 0))) return nullptr;
  // A large block is a mapping of its own (core/memory_blocks.hpp): freed, it goes back to the
  // system, never to one thread's arena of the C library.
  if (size >= vornik::memory::kLargeBlock && alignment <= 16) return vornik::memory::large_allocate(size);
  return vornik::memory::wrapped_allocate(size, alignment);
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* block = allocate(size, alignment)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate_or_throw(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

// Seen by the whole program where the C++ library is a shared one (the tests), so that it news and
// deletes with these too: a block must meet the delete of the new that made it. The module links
// the C++ library into itself and exports only its init function, so there they stay its own.
#pragma GCC visibility push(default)

void* operator new(std::size_t size) { return allocate_or_throw(size, kPlain); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { vornik::memory::free_block(block); }
void operator delete[](void* block) noexcept { vornik::memory::free_block(block); }
void operator delete(void* block, std::size_t) noexcept { vornik::memory::free_block(block); }
void operator delete[](void* block, std::size_t) noexcept { vornik::memory::free_block(block); }
void operator delete(void* block, std::align_val_t) noexcept { vornik::memory::free_block(block); }
void operator delete[](void* block, std::align_val_t) noexcept { vornik::memory::free_block(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { vornik::memory::free_block(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { vornik::memory::free_block(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { vornik::memory::free_block(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { vornik::memory::free_block(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { vornik::memory::free_block(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { vornik::memory::free_block(block); }

#pragma GCC visibility pop

#endif
