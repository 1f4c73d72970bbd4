// C scopes (Module, Function over the whole definition, Block for braces below the body) and
// the local, parameter and definition bindings.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

TEST(CScopes, FunctionBodyBracesGetNoBlock) {
  const std::string source = "int f(void) { { } }\nint g(void);\n";
  FileFacts facts = extract(source);
  EXPECT_EQ(scope_rows(facts), (std::vector<std::string>{"0 Module [0,33) -", "1 Function [0,19) 0", "2 Block [14,17) 1"}));
}

TEST(CScopes, BlocksNestInPreOrderAndReferencesTakeTheInnermost) {
  const std::string source = "void f(void) {\n  if (ready) { call_a(); } else { while (busy) { call_b(); } }\n}\n";
  FileFacts facts = extract(source);
  EXPECT_EQ(scope_rows(facts), (std::vector<std::string>{
                                   "0 Module [0,80) -",
                                   "1 Function [0,79) 0",
                                   "2 Block [28,41) 1",
                                   "3 Block [47,77) 1",
                                   "4 Block [62,75) 3",
                               }));
  std::vector<std::string> placed;
  for (const graph::Reference& ref : facts.references) placed.push_back(ref.name + " " + std::to_string(*ref.scope));
  EXPECT_EQ(placed, (std::vector<std::string>{"call_a 2", "call_b 4", "ready 1", "busy 3"}));
}

TEST(CBindings, LocalsParametersAndDefinitions) {
  const std::string source =
      "int f(int n, char *name) {\n"
      "  int a = 1, *buf;\n"
      "  for (int idx = 0; idx < n; idx++) { int deep; }\n"
      "  int x = ({ int inner = 1; inner; });\n"
      "}\n"
      "int limit = 10;\n"
      "int proto(int count);\n"
      "void g(void) { }\n";
  FileFacts facts = extract(source);
  const auto at = [&](std::string_view needle) { return std::to_string(offset_of(source, needle)); };
  EXPECT_EQ(local_binding_rows(facts),
            (std::vector<std::string>{
                "Param n@" + at("n,") + " s=1",
                "Param name@" + at("*name") + " s=1",  // at the declarator, not the name
                "Local a@" + at("a = 1") + " s=1",
                "Local buf@" + at("*buf") + " s=1",
                "Local idx@" + at("idx = 0") + " s=1",  // the for statement makes no scope
                "Local deep@" + at("deep") + " s=2",
                "Local x@" + std::to_string(offset_of(source, "int x") + 4) + " s=1",  // an initializer is never searched for bindings
            }));
  std::vector<std::string> definitions;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != graph::BindingKind::Definition) continue;
    EXPECT_EQ(binding.scope, 0u);
    definitions.push_back(binding.name + "@" + std::to_string(binding.intro));
  }
  EXPECT_EQ(definitions, (std::vector<std::string>{"f@0", "limit@" + at("int limit"), "proto@" + at("int proto"),
                                                   "g@" + at("void g")}));
  // Locals and parameters come first, the Module symbol binds nothing.
  EXPECT_EQ(facts.bindings.size(), 11u);
  EXPECT_EQ(facts.bindings.back().name, "g");
}

TEST(CBindings, ParametersOfTheOutermostFunctionDeclarator) {
  // A function returning a function pointer: the first function declarator found is the
  // outer one, whose parameters are those of the returned pointer's type.
  const std::string source = "void (*pick(int which, void))(int ignored) { }\nvoid h(int, char *) { }\n";
  FileFacts facts = extract(source);
  EXPECT_EQ(local_binding_rows(facts),
            (std::vector<std::string>{"Param ignored@" + std::to_string(offset_of(source, "ignored")) + " s=1"}));
}

}  // namespace
}  // namespace vornik::extract
