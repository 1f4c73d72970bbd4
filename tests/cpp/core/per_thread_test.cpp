// Each thread's objects: one per thread, made on first use, destroyed as the thread exits with the
// heaps last, in a block that holds every object the module registers.
#include "core/per_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vornik::memory {
namespace {

std::vector<std::string> teardown;  // what the threads' objects saw as they went, in order
std::atomic<int> made{0};

template <char Name>
struct Noted {
  Noted() noexcept { ++made; }
  ~Noted() { teardown.push_back(std::string(1, Name)); }
  int value = 0;
};

PerThread<Noted<'h'>>& heap_like() {
  static PerThread<Noted<'h'>> object(Teardown::Last);
  return object;
}
PerThread<Noted<'a'>>& first() {
  static PerThread<Noted<'a'>> object;
  return object;
}
PerThread<Noted<'b'>>& second() {
  static PerThread<Noted<'b'>> object;
  return object;
}

TEST(PerThread, EachThreadHasItsOwnMadeOnFirstUseAndGoneAtExitHeapsLast) {
  heap_like().in_call().value = 1;
  first().in_call().value = 1;
  teardown.clear();
  const int made_before = made.load();
  std::thread([] {
    EXPECT_EQ(first().if_made(), nullptr);  // not made until used
    EXPECT_EQ(heap_like().in_call().value, 0);  // the heap first, as a parse's first block makes it
    EXPECT_EQ(first().in_call().value, 0);
    second().in_call().value = 2;
    EXPECT_NE(first().if_made(), nullptr);
  }).join();
  EXPECT_EQ(made.load(), made_before + 3);
  EXPECT_EQ(teardown, (std::vector<std::string>{"b", "a", "h"}));
  EXPECT_EQ(first().in_call().value, 1);  // this thread's own are untouched
}

TEST(PerThread, EveryObjectOfTheModuleFitsTheBlock) {
  const ThreadBlockUse use = thread_block_use();
  EXPECT_LT(use.slots, detail::kMaxSlots);
  EXPECT_LE(use.bytes, kThreadBlockBytes / 2) << "room for objects added later";
  EXPECT_TRUE(enter_thread());
}

}  // namespace
}  // namespace vornik::memory
