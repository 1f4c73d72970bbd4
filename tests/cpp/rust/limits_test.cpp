// Text copied over and over by nesting has a per-file limit: past it the Rust front end answers
// with an error instead of exhausting memory.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::RefRole;

// A use list repeats its path for every name, so a long path with many names would hold the
// path's text many times over: past the per-file limit the front end answers with an error.
TEST(RustTextLimit, UseListsRepeatingALongPath) {
  const auto use_list = [](std::size_t path_segments, std::size_t names) {
    std::string source = "use " + repeated("segment::", path_segments) + "{";
    for (std::size_t i = 0; i < names; ++i) source += "n" + std::to_string(i) + ",";
    return source + "};\n";
  };
  Result<graph::FileFacts> huge = extract_file_with_bindings(Language::Rust, use_list(8000, 3000), "src/a.rs", {});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().text(), "malformed file facts for `src/a.rs`: qualifiers would hold more than 134217728 bytes");

  const graph::FileFacts fine = extract(use_list(8000, 100), "src/a.rs");
  EXPECT_EQ(names_of(fine, RefRole::Import).size(), 100u);
}

// Paths nested in paths: every level copies the text of all the levels inside it.
TEST(RustTextLimit, NestedQualifiedPaths) {
  const std::size_t depth = 20'000;
  const std::string source =
      "fn f() { " + repeated("<[u8; { <Ty>::make(); ", depth) + "0" + repeated(" }]>::make();", depth) + " }\n";
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Rust, source, "src/a.rs", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().kind(), VornikError::Kind::MalformedFacts);
}

}  // namespace
}  // namespace vornik::extract::rust_testing
