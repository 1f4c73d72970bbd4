// The memory reserve: blocks that keep their contents and never overlap, freed blocks that serve
// the next ones, and work that grows and frees its arrays fitting in about what it holds at once.
#include "core/memory_reserve.hpp"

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
