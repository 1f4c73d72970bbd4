// Untouched anonymous mappings, grown and shrunk in place or moved by the kernel.
#include "extract/memory_reserve.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace vornik::ts {

namespace {

std::size_t whole_pages(std::size_t bytes) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

bool MemoryReserve::resize(std::size_t bytes) noexcept {
  bytes = whole_pages(bytes);
  if (bytes == size_) return true;
  if (bytes == 0) {
    release();
    return true;
  }
  void* moved = nullptr;
  if (base_ == nullptr) {
    // Writable and private, so that it counts where the C library's own mappings count (the data
    // limit and strict overcommit as well as the address space); MAP_NORESERVE keeps it out of the
    // commit charge wherever overcommit is allowed.
    moved = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  } else {
    // Growing asks only the difference of the limits; the old mapping stays when it fails.
    moved = ::mremap(base_, size_, bytes, MREMAP_MAYMOVE);
  }
  if (moved == MAP_FAILED) return false;
  base_ = moved;
  size_ = bytes;
  return true;
}

bool MemoryReserve::release() noexcept {
  if (base_ == nullptr) return false;
  ::munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
  return true;
}

}  // namespace vornik::ts
