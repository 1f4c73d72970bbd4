#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "resolve/interner.hpp"
#include "resolve/text_hash.hpp"

namespace vornik::resolve {
namespace {

// Enough texts to grow the table several times and to fill every stage of a batched lookup;
// texts that share prefixes, one that is empty and one longer than a cache line.
std::vector<std::string> sample_texts() {
  std::vector<std::string> texts{"", std::string(300, 'x'), "a", "ab", "a\0b"};
  texts[4].assign("a\0b", 3);
  for (int i = 0; i < 1000; ++i) texts.push_back("name" + std::to_string(i));
  return texts;
}

TEST(InternerTest, IdsFollowFirstSightAndSurviveGrowth) {
  Interner interner;
  const auto texts = sample_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(interner.intern(texts[i]), i);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(interner.intern(texts[i]), i) << texts[i];
  EXPECT_EQ(interner.size(), texts.size());
  EXPECT_EQ(interner.find("name999"), std::optional<std::uint32_t>(texts.size() - 1));
  EXPECT_EQ(interner.find("name1000"), std::nullopt);
  EXPECT_EQ(interner.find(std::string_view("a\0c", 3)), std::nullopt);
}

TEST(InternerTest, ClearedItStartsOver) {
  Interner interner;
  for (int size : {5000, 1000, 3}) {  // a table let go, one kept, one small
    for (int i = 0; i < size; ++i) interner.intern(std::to_string(i));
    interner.clear();
    EXPECT_EQ(interner.size(), 0u);
    EXPECT_EQ(interner.find("1"), std::nullopt);
    EXPECT_EQ(interner.intern("2"), 0u);
    EXPECT_EQ(interner.intern("1"), 1u);
    EXPECT_EQ(interner.find("2"), std::optional<std::uint32_t>(0));
    interner.clear();
  }
}

TEST(InternerTest, BatchedLookupGivesWhatSingleLookupsGive) {
  Interner interner;
  const auto texts = sample_texts();
  for (std::size_t i = 0; i < texts.size(); i += 2) interner.intern(texts[i]);
  // Every length around the pipeline's depth, each mixing known and unknown texts.
  for (std::size_t count : {0, 1, 7, 8, 9, 16, 17, 33, 1005}) {
    std::vector<std::uint32_t> ids(count, 12345);
    interner.find_all([&](std::size_t i) -> std::string_view { return texts[i]; }, ids);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(ids[i], interner.find(texts[i]).value_or(Interner::kNone)) << "count " << count << " item " << i;
  }
  Interner empty;
  std::vector<std::uint32_t> ids(3, 0);
  empty.find_all([&](std::size_t i) -> std::string_view { return texts[i]; }, ids);
  EXPECT_EQ(ids, std::vector<std::uint32_t>(3, Interner::kNone));
}

TEST(InternerTest, BatchedInterningGivesWhatOneAtATimeGives) {
  const auto texts = sample_texts();
  // Repeats, skipped items and a table that grows in the middle of the batch, at lengths around
  // the fetch distance.
  auto text_of = [&](std::size_t i) -> std::optional<std::string_view> {
    if (i % 5 == 3) return std::nullopt;
    return texts[(i * 7) % (texts.size() / 2)];
  };
  for (std::size_t count : {0, 1, 7, 8, 9, 17, 1500}) {
    Interner one, batched;
    one.intern("seed");
    batched.intern("seed");
    std::vector<std::uint32_t> ids(count, 12345);
    batched.intern_all(text_of, ids);
    for (std::size_t i = 0; i < count; ++i) {
      const auto text = text_of(i);
      EXPECT_EQ(ids[i], text ? one.intern(*text) : Interner::kNone) << "count " << count << " item " << i;
    }
    EXPECT_EQ(batched.size(), one.size());
  }
}

// The tables probe by the hash's high half: texts that differ in one byte, in length only, or in
// an embedded zero must land apart, and numbered names must spread over the high bits.
TEST(TextHashTest, SpreadsSimilarTextsOverTheHighBits) {
  std::vector<std::string> texts = sample_texts();
  for (std::size_t length = 0; length <= 24; ++length) texts.push_back(std::string(length, '\0'));
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'a');
    text[at] = 'b';
    texts.push_back(text);
  }
  std::set<std::uint64_t> hashes;
  std::set<std::uint32_t> high_halves;
  for (const std::string& text : texts) {
    hashes.insert(text_hash(text));
    high_halves.insert(static_cast<std::uint32_t>(text_hash(text) >> 32));
  }
  EXPECT_EQ(hashes.size(), texts.size() - 1);  // sample_texts holds "" once and so does the run of zeros
  EXPECT_EQ(high_halves.size(), hashes.size());

  constexpr int kBits = 14;
  std::vector<int> slots(1 << kBits, 0);
  for (int i = 0; i < 8192; ++i) ++slots[text_hash("symbol" + std::to_string(i)) >> (64 - kBits)];
  EXPECT_LE(*std::max_element(slots.begin(), slots.end()), 8);
}

}  // namespace
}  // namespace vornik::resolve
