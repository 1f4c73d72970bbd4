// The module's own blocks: told apart by the word the module wrote before them, reused within a
// thread, handed back to the process once a thread has freed them all, and never taken into the
// wrong thread's heap.
#include "core/memory_blocks.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace vornik::memory {
namespace {

bool aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 16 == 0; }

// The calling thread's heap; each test frees every block it got.
SmallHeap& heap_here() { return *map_small_heap(); }

TEST(SmallHeap, GivesAlignedBlocksOfTheirOwnKindAndReusesThem) {
  SmallHeap& heap = heap_here();
  const std::size_t in_use = heap.blocks_in_use();
  std::size_t fresh = 0;
  std::vector<void*> blocks;
  const std::size_t sizes[] = {1, 8, 24, 88, 100, 1'000, 1'017, 5'000, 40'000, 65'535};
  for (std::size_t bytes : sizes) {
    void* block = heap.allocate(bytes, fresh);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_TRUE(aligned(block)) << bytes;
    EXPECT_EQ(kind_of(block), BlockKind::Small) << bytes;
    EXPECT_GE(usable_size(block), bytes);
    EXPECT_LT(usable_size(block), bytes + bytes / 4 + 16) << bytes;
    std::memset(block, static_cast<int>(blocks.size()), bytes);
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {  // neither overlaps another
    const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizes[i], [i](unsigned char byte) { return byte == i; })) << sizes[i];
  }
  void* kept = heap.allocate(96, fresh);  // keeps the heap from emptying
  EXPECT_EQ(heap.blocks_in_use(), in_use + blocks.size() + 1);
  void* freed = blocks[3];
  free_block(freed);
  EXPECT_EQ(heap.allocate(88, fresh), freed);  // the same slot, from its size's list
  EXPECT_EQ(fresh, 0u);
  for (void* block : blocks) free_block(block);
  free_block(kept);
  EXPECT_EQ(heap.blocks_in_use(), in_use);
}

TEST(SmallHeap, AThreadsChunksServeAnotherOnceItFreedThemAll) {
  std::size_t first_fresh = 0;
  std::thread([&] {
    void* block = heap_here().allocate(100, first_fresh);
    free_block(block);  // every block free: the chunk goes back to the process's pool
  }).join();
  std::size_t fresh = 1;
  std::thread([&] {
    void* block = heap_here().allocate(100, fresh);
    EXPECT_NE(block, nullptr);
    free_block(block);
  }).join();
  EXPECT_EQ(fresh, 0u);  // no new memory mapped: the pooled chunk served
  give_back_pooled_chunks();
}

TEST(LargeBlocks, KeepTheirContentsThroughResizes) {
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

}

#if defined(__SANITIZE_ADDRESS__)
bool poisoned(const void* at) { return __asan_address_is_poisoned(at) != 0; }

// What no block covers is poisoned, so that a scanner writing past its block is caught here as it
// would be in the C library's blocks: the word before each block, free slots, a chunk's tail and
// a large block's header.
TEST(SmallHeap, PoisonsWhatNoBlockCovers) {
  std::thread([] {  // a heap of its own, whose chunk ends after these blocks
    SmallHeap& heap = heap_here();
    std::size_t fresh = 0;
    auto* kept = static_cast<char*>(heap.allocate(100, fresh));
    auto* block = static_cast<char*>(heap.allocate(40, fresh));
    EXPECT_FALSE(poisoned(block));
    EXPECT_FALSE(poisoned(block + usable_size(block) - 1));
    EXPECT_TRUE(poisoned(block - 1));
    EXPECT_TRUE(poisoned(block + usable_size(block)));  // the chunk's tail
    free_block(block);
    EXPECT_TRUE(poisoned(block));
    free_block(kept);
  }).join();

  auto* large = static_cast<char*>(large_allocate(kLargeBlock));
  EXPECT_TRUE(poisoned(large - 1));
  EXPECT_FALSE(poisoned(large + kLargeBlock - 1));
  large_free(large);
  EXPECT_TRUE(poisoned(large));  // kept for the next large block
  give_back_pooled_chunks();
}

// Past the size asked, the rest of a block's slot or last page is poisoned, through every resize,
// as it is in the C library's blocks.
TEST(MemoryBlocks, PoisonPastTheSizeAskedFollowsResizes) {
  const auto asked_is = [](const char* block, std::size_t bytes) {
    return !poisoned(block + bytes - 1) && poisoned(block + bytes) && poisoned(block + usable_size(block) - 1);
  };
  std::thread([&] {
    SmallHeap& heap = heap_here();
    std::size_t fresh = 0;
    void* kept = heap.allocate(100, fresh);
    free_block(heap.allocate(40, fresh));
    auto* block = static_cast<char*>(heap.allocate(33, fresh));  // the freed slot, of 40
    EXPECT_TRUE(asked_is(block, 33));
    ASSERT_TRUE(heap.resize_in_place(block, 39));
    EXPECT_TRUE(asked_is(block, 39));
    ASSERT_TRUE(heap.resize_in_place(block, 20));
    EXPECT_TRUE(asked_is(block, 20));
    free_block(block);
    free_block(kept);
  }).join();

  auto* large = static_cast<char*>(large_allocate(kLargeBlock + 1));
  EXPECT_TRUE(asked_is(large, kLargeBlock + 1));
  for (std::size_t bytes : {kLargeBlock + 100, kLargeBlock - 50, 9 * kLargeBlock + 3, 2 * kLargeBlock + 5}) {
    large = static_cast<char*>(large_reallocate(large, bytes));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(asked_is(large, bytes)) << bytes;
  }
  large_free(large);
  give_back_pooled_chunks();
}
#endif

// A move copies what a block holds for its caller: where a checker is told, the size asked (it
// would report a copy of more), through resizes and slots served again.
TEST(MemoryBlocks, AMoveCopiesTheSizeAskedWhereACheckerIsTold) {
  if (!detail::marks_wanted()) GTEST_SKIP() << "no checker is told: a move copies all the block can hold";
  const auto contents = [](const void* block) { return contents_size(block, usable_size(block)); };
  std::thread([&] {
    SmallHeap& heap = heap_here();
    std::size_t fresh = 0;
    void* kept = heap.allocate(100, fresh);
    free_block(heap.allocate(40, fresh));
    void* block = heap.allocate(33, fresh);  // the freed slot
    EXPECT_EQ(contents(block), 33u);
    ASSERT_TRUE(heap.resize_in_place(block, 36));
    EXPECT_EQ(contents(block), 36u);
    free_block(block);
    free_block(kept);
  }).join();

  void* large = large_allocate(kLargeBlock + 1);
  EXPECT_EQ(contents(large), kLargeBlock + 1);
  large = large_reallocate(large, 3 * kLargeBlock + 7);
  EXPECT_EQ(contents(large), 3 * kLargeBlock + 7);
  large_free(large);
  give_back_pooled_chunks();
}

TEST(WrappedBlocks, CarryAHeaderOfTheirOwnAtAnyAlignment) {
  for (std::size_t alignment : {8u, 16u, 64u, 4'096u}) {
    for (std::size_t bytes : {1u, 24u, 70'000u}) {
      void* block = wrapped_allocate(bytes, alignment);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % std::max<std::size_t>(alignment, 16), 0u);
      EXPECT_EQ(kind_of(block), BlockKind::Wrapped);
      std::memset(block, 0xcd, bytes);
      free_block(block);
    }
  }
}

TEST(SmallHeap, LeavesABlockFreedOnAnotherThreadAlone) {
  SmallHeap& heap = heap_here();
  std::size_t fresh = 0;
  void* kept = heap.allocate(64, fresh);  // keeps the heap from emptying
  void* block = heap.allocate(64, fresh);
  const std::size_t in_use = heap.blocks_in_use();
  const std::size_t strays_before = strays();
  std::thread([&] { free_block(block); }).join();
  EXPECT_EQ(strays(), strays_before + 1);
  EXPECT_EQ(heap.blocks_in_use(), in_use);
  // The slot was never put on any list: neither thread gets it again.
  void* next = heap.allocate(64, fresh);
  EXPECT_NE(next, block);
  std::thread([&] {
    void* other = heap_here().allocate(64, fresh);
    EXPECT_NE(other, block);
    free_block(other);
  }).join();
  free_block(next);
  free_block(kept);
}

// A fork while another thread holds a shelf's lock: the child must find it free.
TEST(SmallHeap, ForkWhileAnotherThreadUsesThePoolLeavesTheChildAlive) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop.load()) {
      std::size_t fresh = 0;
      void* block = heap_here().allocate(100, fresh);
      free_block(block);  // the chunk goes to the pool and comes back: the pool's lock, often
    }
  });
  int hung = 0;
  for (int i = 0; i < 40; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::size_t fresh = 0;
      give_back_pooled_chunks();
      void* block = heap_here().allocate(100, fresh);
      free_block(block);
      _exit(0);
    }
    int status = 0;
    bool done = false;
    for (int wait = 0; wait < 500 && !done; ++wait) {
      done = waitpid(child, &status, WNOHANG) == child;
      if (!done) usleep(2'000);
    }
    if (!done) {
      ++hung;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
  }
  stop = true;
  busy.join();
  EXPECT_EQ(hung, 0);
}

}  // namespace
}  // namespace vornik::memory
