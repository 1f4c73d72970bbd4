// Qualifier text that grows with a call chain has a per-file limit: past it the Go front end
// answers with an error instead of exhausting memory.
#include "go/go_fixture.hpp"

namespace vornik::extract::go_testing {
namespace {

// Each call of a chain is qualified by all that precedes it: past the per-file limit the front
// end answers with an error instead of exhausting memory; a chain of a few thousand is fine.
TEST(GoQualifierLimit, LongCallChains) {
  const auto chain = [](std::size_t calls) {
    return "package p\nfunc main() { start" + repeated(".next()", calls) + " }\n";
  };
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Go, chain(20'000), "pkg/mod.go", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().text(), "malformed file facts for `pkg/mod.go`: qualifiers would hold more than 134217728 bytes");
  const graph::FileFacts shorter = extract(chain(3000));
  const graph::Reference& last = shorter.references[2999];
  EXPECT_EQ(last.name, "next");
  EXPECT_EQ(last.qualifier->size(), std::string_view("start").size() + 2999 * std::string_view(".next()").size());
}

}  // namespace
}  // namespace vornik::extract::go_testing
