// The module's own blocks: told apart from the C library's by the word before them, reused within
// a thread, and handed back to the process once a thread has freed them all.
#include "core/memory_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace vornik::memory {
namespace {

bool aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 16 == 0; }

TEST(SmallHeap, GivesAlignedBlocksOfTheirOwnKindAndReusesThem) {
  SmallHeap heap;
  std::size_t fresh = 0;
  std::vector<void*> blocks;
  for (std::size_t bytes : {1u, 8u, 24u, 88u, 100u, 1'000u, 1'017u, 5'000u, 40'000u, 65'535u}) {
    void* block = heap.allocate(bytes, fresh);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_TRUE(aligned(block)) << bytes;
    EXPECT_EQ(kind_of(block), BlockKind::Small) << bytes;
    EXPECT_GE(SmallHeap::usable_size(block), bytes);
    EXPECT_LT(SmallHeap::usable_size(block), bytes + bytes / 4 + 16) << bytes;
    std::memset(block, 0xab, SmallHeap::usable_size(block));  // neither overlaps another
    blocks.push_back(block);
  }
  void* kept = heap.allocate(96, fresh);  // keeps the heap from emptying
  EXPECT_EQ(heap.blocks_in_use(), blocks.size() + 1);
  void* freed = blocks[3];
  heap.free(freed);
  EXPECT_EQ(heap.allocate(88, fresh), freed);  // the same slot, from its size's list
  EXPECT_EQ(fresh, 0u);
  for (void* block : blocks) heap.free(block);
  heap.free(kept);
  EXPECT_EQ(heap.blocks_in_use(), 0u);
}

TEST(SmallHeap, AThreadsChunksServeAnotherOnceItFreedThemAll) {
  std::size_t first_fresh = 0;
  std::thread([&] {
    SmallHeap heap;
    void* block = heap.allocate(100, first_fresh);
    heap.free(block);  // every block free: the chunk goes back to the process's pool
  }).join();
  std::size_t fresh = 1;
  std::thread([&] {
    SmallHeap heap;
    void* block = heap.allocate(100, fresh);
    EXPECT_NE(block, nullptr);
    heap.free(block);
  }).join();
  EXPECT_EQ(fresh, 0u);  // no new memory mapped: the pooled chunk served
  give_back_pooled_chunks();
}

TEST(LargeBlocks, KeepTheirContentsThroughResizesAndAreToldFromTheCLibrarys) {
  auto* block = static_cast<unsigned char*>(large_allocate(kLargeBlock));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(aligned(block));
  EXPECT_EQ(kind_of(block), BlockKind::Large);
  EXPECT_GE(large_usable_size(block), kLargeBlock);
  for (std::size_t i = 0; i < kLargeBlock; ++i) block[i] = static_cast<unsigned char>(i * 7);
  block = static_cast<unsigned char*>(large_reallocate(block, 16 * kLargeBlock));
  ASSERT_NE(block, nullptr);
  EXPECT_GE(large_usable_size(block), 16 * kLargeBlock);
  bool kept = true;
  for (std::size_t i = 0; i < kLargeBlock; ++i) kept = kept && block[i] == static_cast<unsigned char>(i * 7);
  EXPECT_TRUE(kept);
  large_free(block);

  // A mapping kept for reuse is zeroed when asked for zeroes.
  auto* dirty = static_cast<unsigned char*>(large_allocate(2 * kLargeBlock));
  std::memset(dirty, 0xff, 2 * kLargeBlock);
  large_free(dirty);
  auto* zeroed = static_cast<unsigned char*>(large_allocate(2 * kLargeBlock, true));
  bool zero = true;
  for (std::size_t i = 0; i < 2 * kLargeBlock; ++i) zero = zero && zeroed[i] == 0;
  EXPECT_TRUE(zero);
  large_free(zeroed);

#if !defined(__SANITIZE_ADDRESS__)  // the word before is a zone the sanitizer guards
  for (std::size_t bytes : {1u, 24u, 4'096u, 200'000u}) {
    void* c_block = std::malloc(bytes);
    EXPECT_EQ(kind_of(c_block), BlockKind::CLibrary) << bytes;
    std::free(c_block);
  }
#endif
}

}  // namespace
}  // namespace vornik::memory
