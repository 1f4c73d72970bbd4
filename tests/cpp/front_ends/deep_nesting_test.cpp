// Sources nested a hundred thousand and a million levels deep, in every language, give facts or
// a clean error, never a crash: every pass walks with an explicit stack, and text that nesting
// copies over and over has a per-file limit. Each row of the table (deep_nesting.hpp) at each
// depth is its own test, so the memory-hungry cases can run two at a time.
#include <gtest/gtest.h>

#include "front_ends/deep_nesting.hpp"

namespace vornik::extract::deep_nesting {
namespace {

/// One row at one depth: the test's parameter.
struct DeepCase {
  const Nesting* nesting;
  std::size_t level;
};

std::vector<DeepCase> all_cases() {
  static const std::vector<Nesting> table = [] {
    std::vector<Nesting> rows;
    for (auto* part : {jvm_rows, mobile_rows, scripting_rows, c_family_rows, other_rows, python_rows})
      for (Nesting& row : part()) rows.push_back(std::move(row));
    return rows;
  }();
  std::vector<DeepCase> cases;
  for (const Nesting& nesting : table)
    for (std::size_t level : nesting.levels) cases.push_back({&nesting, level});
  return cases;
}

class DeepNesting : public testing::TestWithParam<DeepCase> {};

TEST_P(DeepNesting, GivesFactsOrACleanError) {
  const Nesting& nesting = *GetParam().nesting;
  const std::size_t level = GetParam().level;
  const std::string source = nesting.source(level);
  const BindingRules rules = nesting.default_rules ? BindingRules::with_defaults() : BindingRules{};
  Result<FileFacts> facts = extract_file_with_bindings(nesting.language, source, nesting.path, rules);
  if (nesting.refused) {
    ASSERT_FALSE(facts);
    nesting.refused(facts.error());
    return;
  }
  ASSERT_TRUE(facts) << facts.error().text();
  nesting.check(*facts, level, source);
}

INSTANTIATE_TEST_SUITE_P(Table, DeepNesting, testing::ValuesIn(all_cases()), [](const auto& info) {
  return info.param.nesting->name + "_" + std::to_string(info.param.level);
});

}  // namespace
}  // namespace vornik::extract::deep_nesting
