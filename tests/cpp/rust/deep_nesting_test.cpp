// Sources nested a hundred thousand and a million levels deep give facts, never a crash: every
// pass walks with an explicit stack. Text copied over and over by nesting ends in an error.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::RefRole;

constexpr std::size_t kMillion = 1'000'000;
constexpr std::size_t kHundredThousand = 100'000;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

graph::FileFacts extract_deep(const std::string& source) {
  return extract(source, "src/deep.rs", BindingRules::with_defaults());
}

TEST(RustDeepNesting, Brackets) {
  for (std::size_t depth : {kHundredThousand, kMillion}) {
    const graph::FileFacts facts =
        extract_deep("fn main() { let v = " + repeat("[", depth) + "item" + repeat("]", depth) + "; }\n");
    EXPECT_EQ(names_of(facts, RefRole::Read), std::vector<std::string>{"item"});
    EXPECT_EQ(facts.scopes.size(), 2u);
  }
}

TEST(RustDeepNesting, Blocks) {
  for (std::size_t depth : {kHundredThousand, kMillion}) {
    const graph::FileFacts facts = extract_deep("fn main() " + repeat("{ ", depth) + "run();" + repeat(" }", depth) + "\n");
    ASSERT_EQ(facts.scopes.size(), depth + 1);  // the body block has no scope of its own
    EXPECT_EQ(facts.scopes.back().parent, depth - 1);
    const std::vector<graph::Reference> calls = [&] {
      std::vector<graph::Reference> out;
      for (const graph::Reference& ref : facts.references)
        if (ref.role == RefRole::Call) out.push_back(ref);
      return out;
    }();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].scope, depth);
  }
}

TEST(RustDeepNesting, Expressions) {
  for (std::size_t depth : {kHundredThousand, kMillion}) {
    const graph::FileFacts parens =
        extract_deep("fn f() { total = " + repeat("(", depth) + "load(x)" + repeat(")", depth) + "; }\n");
    EXPECT_EQ(names_of(parens, RefRole::Call), std::vector<std::string>{"load"});
    EXPECT_EQ(names_of(parens, RefRole::Write), std::vector<std::string>{"total"});

    const graph::FileFacts chain = extract_deep("fn f() { root" + repeat(".next", depth) + "; }\n");
    EXPECT_EQ(names_of(chain, RefRole::Read).size(), depth + 1);
  }
}

TEST(RustDeepNesting, TypesUsesPathsAndClosures) {
  const std::size_t depth = kHundredThousand;
  const graph::FileFacts types = extract_deep("fn f(p: " + repeat("Box<", depth) + "Leaf" + repeat(">", depth) + ") {}\n");
  EXPECT_EQ(names_of(types, RefRole::TypeRef).size(), depth + 1);

  // Nested function types capture their parameters again at every level; each is walked once.
  const graph::FileFacts function_types =
      extract_deep("fn f(g: " + repeat("fn(a: ", depth) + "Leaf" + repeat(")", depth) + ") {}\n");
  EXPECT_EQ(names_of(function_types, RefRole::TypeRef), std::vector<std::string>{"Leaf"});

  const graph::FileFacts uses = extract_deep("use " + repeat("a::{", depth) + "b" + repeat("}", depth) + ";\n");
  EXPECT_EQ(names_of(uses, RefRole::Import), std::vector<std::string>{"b"});

  const graph::FileFacts paths = extract_deep("use " + repeat("seg::", depth) + "leaf;\n");
  EXPECT_EQ(names_of(paths, RefRole::ModuleRef).size(), depth);
  EXPECT_EQ(names_of(paths, RefRole::Import), std::vector<std::string>{"leaf"});

  const graph::FileFacts closures = extract_deep("fn f() { let c = " + repeat("|x| ", depth) + "x; }\n");
  EXPECT_EQ(closures.bindings.size(), depth + 2);  // c, every x, the definition of f

  const graph::FileFacts sql = extract_deep("fn f() { " + repeat("wrap(", depth) + "sqlx::query(\"SELECT * FROM t1\")" +
                                            repeat(")", depth) + "; }\n");
  EXPECT_EQ(names_of(sql, RefRole::TypeRef), (std::vector<std::string>{"sqlx", "t1"}));  // the path call, the table
}

// A use list repeats its path for every name, so a long path with many names would hold the
// path's text many times over: past the per-file limit the front end answers with an error.
TEST(RustTextLimit, UseListsRepeatingALongPath) {
  const auto use_list = [](std::size_t path_segments, std::size_t names) {
    std::string source = "use " + repeat("segment::", path_segments) + "{";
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
      "fn f() { " + repeat("<[u8; { <Ty>::make(); ", depth) + "0" + repeat(" }]>::make();", depth) + " }\n";
  Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Rust, source, "src/a.rs", {});
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error().kind(), VornikError::Kind::MalformedFacts);
}

}  // namespace
}  // namespace vornik::extract::rust_testing
