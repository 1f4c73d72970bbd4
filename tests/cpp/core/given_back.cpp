// Every core test starts from what a given-back process holds, whatever ran before it in the same
// program: a mapping an earlier test left in the module's cache would be room a test of the limits
// did not count (gtest's --gtest_shuffle, or a filter, runs them in any order).
#include <gtest/gtest.h>

#include "core/memory_room.hpp"

namespace {

class GiveBackBeforeEachTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { vornik::memory::give_back(); }
};

[[maybe_unused]] const bool kListening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new GiveBackBeforeEachTest);
  return true;
}();

}  // namespace
