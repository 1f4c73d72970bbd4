// SharedText: copies share one block, and the text lives while any of them does.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/shared_text.hpp"

namespace vornik::graph {
namespace {

TEST(SharedText, TheTextLivesWhileAnyCopyDoes) {
  const std::string path(40, 'p');  // longer than a string keeps inline
  std::optional<SharedText> original(path);
  SharedText copy = *original;
  SharedText other("b.rs");
  other = copy;  // lets go of "b.rs"
  original.reset();
  const SharedText& alias = copy;
  copy = alias;
  EXPECT_EQ(copy, path);
  EXPECT_EQ(other.data(), copy.data());  // one block, not a copy of the bytes
  copy = SharedText();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy, "");
  EXPECT_EQ(other, path);
  SharedText moved = std::move(other);
  EXPECT_TRUE(other.empty());  // NOLINT: a moved-from text is empty
  EXPECT_EQ(moved.size(), path.size());
}

}  // namespace
}  // namespace vornik::graph
