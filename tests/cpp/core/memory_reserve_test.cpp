// The memory reserve: blocks that keep their contents and never overlap, freed blocks that serve
// the next ones, and work that grows and frees its arrays fitting in about what it holds at once.
#include "core/memory_reserve.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/memory_blocks.hpp"

namespace vornik::memory {
namespace {

struct Held {
  unsigned char* block;
  std::size_t bytes;
  unsigned char fill;
};

bool intact(const Held& held) {
  for (std::size_t i = 0; i < held.bytes; ++i) {
    if (held.block[i] != held.fill) return false;
  }
  return true;
}

TEST(MemoryReserve, RandomWorkKeepsEveryBlocksContents) {
  MemoryReserve reserve;
  ASSERT_TRUE(reserve.resize(std::size_t{4} << 20));
  std::mt19937 random(7);
  std::vector<Held> held;
  for (int step = 0; step < 20'000; ++step) {
    const unsigned action = random() % 3;
    if (action == 0 || held.empty()) {
      const std::size_t bytes = 1 + random() % (random() % 8 == 0 ? 20'000 : 300);
      auto* block = static_cast<unsigned char*>(reserve.allocate(bytes));
      if (block == nullptr) continue;
      EXPECT_EQ(kind_of(block), BlockKind::Reserve);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
      EXPECT_GE(MemoryReserve::usable_size(block), bytes);
      EXPECT_EQ(MemoryReserve::asked_size(block), bytes);
      const auto fill = static_cast<unsigned char>(step);
      std::memset(block, fill, bytes);
      held.push_back({block, bytes, fill});
      continue;
    }
    const std::size_t at = random() % held.size();
    ASSERT_TRUE(intact(held[at])) << step;
    if (action == 1) {
      EXPECT_TRUE(reserve.free(held[at].block));
      held[at] = held.back();
      held.pop_back();
    } else {
      const std::size_t bytes = 1 + random() % 5'000;
      auto* moved = static_cast<unsigned char*>(reserve.reallocate(held[at].block, bytes));
      if (moved == nullptr) continue;
      Held& block = held[at];
      block.block = moved;
      block.bytes = std::min(block.bytes, bytes);
      ASSERT_TRUE(intact(block)) << step;
      EXPECT_EQ(MemoryReserve::asked_size(moved), bytes);
      std::memset(moved, block.fill, bytes);
      block.bytes = bytes;
    }
  }
  for (const Held& block : held) {
    EXPECT_TRUE(intact(block));
    EXPECT_TRUE(reserve.free(block.block));
  }
  EXPECT_EQ(reserve.blocks_in_use(), 0u);
}

// Scratch blocks made and freed over and over among small blocks that stay, as a query's compile
// does: 20 MiB asked for in all, well under 1 MiB held at once.
TEST(MemoryReserve, BlocksFreedServeTheNextOnes) {
  MemoryReserve reserve;
  ASSERT_TRUE(reserve.resize(std::size_t{1} << 20));
  std::vector<void*> kept;
  for (std::size_t i = 0; i < 10'000; ++i) {
    void* scratch = reserve.allocate(1'000 + i % 2'000);
    ASSERT_NE(scratch, nullptr) << i;
    kept.push_back(reserve.allocate(16));
    ASSERT_NE(kept.back(), nullptr) << i;
    EXPECT_TRUE(reserve.free(scratch));
  }
  for (void* block : kept) EXPECT_TRUE(reserve.free(block));
  EXPECT_EQ(reserve.blocks_in_use(), 0u);
  EXPECT_EQ(reserve.size(), std::size_t{1} << 20);  // all of it left to serve again
}

// Shrunk far where it is, a block keeps its size asked (past it, in the block), and what it holds
// through growing back; a move copies what it was asked to hold.
TEST(MemoryReserve, KnowsTheSizeAskedOfABlockShrunkWhereItIs) {
  MemoryReserve reserve;
  ASSERT_TRUE(reserve.resize(std::size_t{1} << 20));
  auto* block = static_cast<unsigned char*>(reserve.allocate(200'000));
  void* last = reserve.allocate(16);  // so the block is not the last, which shrinks its usable size
  std::memset(block, 1, 200'000);
  EXPECT_EQ(reserve.reallocate(block, 10), block);
  EXPECT_EQ(MemoryReserve::asked_size(block), 10u);
  EXPECT_GE(MemoryReserve::usable_size(block), 200'000u);
  EXPECT_EQ(reserve.reallocate(block, 150'000), block);
  EXPECT_EQ(MemoryReserve::asked_size(block), 150'000u);
  EXPECT_TRUE(intact({block, 10, 1}));
  auto* moved = static_cast<unsigned char*>(reserve.reallocate(block, 300'000));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(MemoryReserve::asked_size(moved), 300'000u);
  EXPECT_TRUE(intact({moved, 10, 1}));
  EXPECT_TRUE(reserve.free(moved));
  EXPECT_TRUE(reserve.free(last));
}

#if defined(__SANITIZE_ADDRESS__)
bool poisoned(const void* at) { return __asan_address_is_poisoned(at) != 0; }

// Past the size asked a block is poisoned, through resizes where it is, last or not.
TEST(MemoryReserve, PoisonsPastTheSizeAsked) {
  MemoryReserve reserve;
  ASSERT_TRUE(reserve.resize(std::size_t{1} << 20));
  auto* block = static_cast<char*>(reserve.allocate(20));
  EXPECT_FALSE(poisoned(block + 19));
  EXPECT_TRUE(poisoned(block + 20));
  EXPECT_TRUE(poisoned(block + MemoryReserve::usable_size(block) - 1));
  for (std::size_t bytes : {9u, 300u}) {  // the last block, where it is
    ASSERT_EQ(reserve.reallocate(block, bytes), block);
    EXPECT_FALSE(poisoned(block + bytes - 1));
    EXPECT_TRUE(poisoned(block + bytes));
  }
  void* last = reserve.allocate(16);
  for (std::size_t bytes : {30u, 290u}) {  // not the last
    ASSERT_EQ(reserve.reallocate(block, bytes), block);
    EXPECT_FALSE(poisoned(block + bytes - 1));
    EXPECT_TRUE(poisoned(block + bytes));
  }
  EXPECT_TRUE(reserve.free(block));
  EXPECT_TRUE(reserve.free(last));
}
#endif

TEST(MemoryReserve, FreesOnlyItsOwnBlocks) {
  MemoryReserve reserve;
  MemoryReserve other;
  ASSERT_TRUE(reserve.resize(1 << 16));
  ASSERT_TRUE(other.resize(1 << 16));
  void* block = other.allocate(100);
  EXPECT_FALSE(reserve.free(block));
  EXPECT_TRUE(other.free(block));
}

}  // namespace
}  // namespace vornik::memory
