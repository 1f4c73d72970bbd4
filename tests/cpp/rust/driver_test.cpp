// The Rust front end as a whole: pass order, the module symbol, empty and broken files.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::RefRole;

TEST(RustDriver, EmptySource) {
  const graph::FileFacts facts = extract("", "src/empty.rs");
  EXPECT_EQ(facts.file, "src/empty.rs");
  EXPECT_EQ(facts.lang, "rust");
  EXPECT_EQ(symbols_of(facts), std::vector<std::string>{"Module empty vornik . . . empty/"});
  EXPECT_TRUE(facts.references.empty());
  EXPECT_EQ(facts.scopes, (std::vector<graph::Scope>{{std::nullopt, {0, 0}, graph::ScopeKind::Module}}));
  EXPECT_TRUE(facts.bindings.empty());
  EXPECT_TRUE(facts.ffi_exports.empty());
}

TEST(RustDriver, ReferencesComeInPassOrder) {
  constexpr std::string_view kSource =
      "use net::Conn;\nmod io;\nimpl Display for Point {}\nfn f(c: Conn) -> Out {\n"
      "  let n = Builder::new();\n  total += n.size;\n  sqlx::query(\"SELECT * FROM users\");\n}\n";
  const graph::FileFacts facts = extract(kSource, "src/app.rs", BindingRules::with_defaults());
  std::vector<std::string> roles;
  for (const graph::Reference& ref : facts.references) roles.push_back(std::string(graph::name_of(ref.role)) + " " + ref.name);
  const std::vector<std::string> expected = {
      "Call new",      "Call query",        // calls
      "IsImplementation Display",           // inheritance
      "ModuleRef io",                       // module declarations
      "ModuleRef net", "Import Conn",       // imports
      "TypeRef Conn",  "TypeRef Out",       // type references
      "TypeRef Builder", "TypeRef sqlx",    // associated calls
      "Read size",                          // field accesses (n and sqlx are too short or no reads)
      "Write total",                        // writes
      "TypeRef users",                      // query bindings
  };
  EXPECT_EQ(roles, expected);
}

TEST(RustDriver, SyntaxErrorsStillGiveFacts) {
  constexpr std::string_view kSource = "fn ok() { run_now(); }\nfn broken( { let = ; }\nstruct After { field: Kind }\n";
  const graph::FileFacts facts = extract(kSource);
  EXPECT_FALSE(facts.symbols.empty());
  EXPECT_EQ(refs_of(facts, RefRole::Call).front(), at(kSource, "run_now", "run_now"));
}

TEST(RustDriver, BindingsComeLocalsThenDefinitionsThenImports) {
  const graph::FileFacts facts = extract("use a::b;\nfn f(x: u8) { let y = x; }\n");
  std::vector<std::string> kinds;
  for (const graph::Binding& binding : facts.bindings) kinds.push_back(std::string(graph::name_of(binding.kind)) + " " + binding.name);
  EXPECT_EQ(kinds, (std::vector<std::string>{"Param x", "Local y", "Definition f", "Import b"}));
}

TEST(RustDriver, BytesThatAreNotUtf8) {
  // The grammar makes error nodes of stray bytes; a node whose text is not UTF-8 reads as the
  // replacement text, so the function's signature is that text.
  const std::string source = "fn f() { let a\x80" "b = 1; call\x80" "me(); obj.fi\x80" "eld; }\n";
  const graph::FileFacts facts = extract(source);
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].signature, "<invalid utf8>");
  EXPECT_EQ(all_refs(facts), (std::vector<std::string>{"Call call@22", "Read obj@33", "Read eld@40 q=obj"}));
}

}  // namespace
}  // namespace vornik::extract::rust_testing
