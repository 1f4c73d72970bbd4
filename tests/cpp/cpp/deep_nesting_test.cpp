// C++ sources nested a hundred thousand and a million levels deep give facts, not a stack
// overflow; namespaces and classes nested past the limit keep their scopes but give no deeper
// symbols, so the symbol list stays linear in the file.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"
#include "c/token_soup.hpp"
#include "extract/cpp/passes.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

FileFacts extract_cpp(std::string_view source) { return extract(source, "lib/unit.cpp", Language::Cpp); }

class CppDeepNesting : public testing::TestWithParam<std::size_t> {};

TEST_P(CppDeepNesting, BlocksAndLambdas) {
  const std::size_t depth = GetParam();
  const std::string source = "void f() {" + repeated("{", depth) + "run_it();" + repeated("}", depth) + "}\n" +
                             "auto g = " + repeated("[]{ return ", depth / 10) + "0" + repeated(";}()", depth / 10) + ";\n";
  FileFacts facts = extract_cpp(source);
  ASSERT_EQ(facts.scopes.size(), depth + 2 + depth / 10);
  EXPECT_EQ(facts.scopes[depth + 1].parent, depth);
  ASSERT_FALSE(facts.references.empty());
  EXPECT_EQ(facts.references[0].scope, depth + 1);
}

TEST_P(CppDeepNesting, ExpressionsAndTemplateArguments) {
  const std::size_t depth = GetParam();
  const std::string source = "int x = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\n" +
                             "void f(" + repeated("Box<", depth / 10) + "Item" + repeated("> ", depth / 10) + " b);\n";
  FileFacts facts = extract_cpp(source);
  std::vector<std::string> rows = roles_and_names(facts);
  ASSERT_EQ(rows.size(), 1 + depth / 10 + 1);
  EXPECT_EQ(rows.front(), "Read value");
  EXPECT_EQ(rows[1], "TypeRef Box");
  EXPECT_EQ(rows.back(), "TypeRef Item");
}

TEST_P(CppDeepNesting, NamespacesAndClasses) {
  const std::size_t depth = GetParam() / 10;
  const std::string source = repeated("namespace n { int v; ", depth) + repeated("}", depth) + "\n" +
                             repeated("struct S { int field; ", depth) + repeated("}; ", depth) + "\n";
  FileFacts facts = extract_cpp(source);
  // Namespaces: one variable per level within the limit. Structs: every struct whose own name
  // is within the limit, and the fields of those whose members still are.
  const std::size_t limit = cpp::kMaxNestedNames;
  EXPECT_EQ(facts.symbols.size(), limit + (limit + 1) + limit + 1);
  EXPECT_EQ(facts.symbols[limit - 1].id.as_global()->descriptors.size(), 2 + limit + 1);
  EXPECT_EQ(facts.scopes.size(), 2 * depth + 1);
}

// Whatever the parser makes of broken input, the facts pass validation (extract() checks).
TEST(CppBrokenInput, TokenSoupGivesValidFacts) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    FileFacts facts = extract_cpp(token_soup(seed, 120));
    ASSERT_FALSE(facts.symbols.empty()) << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, CppDeepNesting, testing::Values(100'000, 1'000'000),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace vornik::extract
