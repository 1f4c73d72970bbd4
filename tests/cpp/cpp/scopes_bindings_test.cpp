// C++ scopes (namespaces and aggregates as Type, functions and lambdas as Function, inner
// braces as Block) and the local and parameter bindings with their type names.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

FileFacts extract_cpp(std::string_view source) { return extract(source, "lib/unit.cpp", Language::Cpp); }

TEST(CppScopes, NestInPreOrder) {
  // The body holds a statement: this grammar reads `void m() { { } }` in a class body as a
  // member with a brace initializer.
  const std::string source = "namespace n { class C { void m() { run(); { } } }; }\n";
  EXPECT_EQ(scope_rows(extract_cpp(source)), (std::vector<std::string>{
                                                 "0 Module [0,53) -",
                                                 "1 Type [0,52) 0",
                                                 "2 Type [14,49) 1",
                                                 "3 Function [24,47) 2",
                                                 "4 Block [42,45) 3",
                                             }));
}

TEST(CppScopes, WhatOpensAScopeAndWhatIsEntered) {
  // A prototype's elaborated parameter type opens a Type scope; a definition's parameters are
  // not entered, so the same type there opens none. Enums and templates open nothing.
  const std::string source =
      "void proto(struct S *s);\n"
      "void def(struct S *s) { auto l = [](int v) { { } }; }\n"
      "enum E { A };\n"
      "template <class T> struct Fwd;\n";
  FileFacts facts = extract_cpp(source);
  const auto span = [&](std::string_view needle, std::size_t length) {
    const std::uint64_t start = offset_of(source, needle);
    return "[" + std::to_string(start) + "," + std::to_string(start + length) + ")";
  };
  EXPECT_EQ(scope_rows(facts), (std::vector<std::string>{
                                   "0 Module [0," + std::to_string(source.size()) + ") -",
                                   "1 Type " + span("struct S", 8) + " 0",
                                   "2 Function " + span("void def", 53) + " 0",
                                   "3 Function " + span("[](int v)", 17) + " 2",
                                   "4 Block " + span("{ }", 3) + " 3",
                                   "5 Type " + span("struct Fwd", 10) + " 0",
                               }));
}

TEST(CppBindings, LocalsParametersAndTypeNames) {
  const std::string source =
      "int global = 1;\n"
      "namespace n { int inner; }\n"
      "class K { int member; };\n"
      "void f(const Foo& a, int b = 0, Args... rest, int) {\n"
      "  Widget w;\n"
      "  Widget* p = make();\n"
      "  auto it = items.begin();\n"
      "  ns::Thing t; Box<int> box; std::vector<int> v, *pv;\n"
      "  for (const auto& item : items) { }\n"
      "  auto handler = [](Event e) { Local inside; };\n"
      "}\n";
  FileFacts facts = extract_cpp(source);
  const auto at = [&](std::string_view needle) { return std::to_string(offset_of(source, needle)); };
  const std::string f_scope = " s=3";  // after the Type scopes of n and K
  EXPECT_EQ(local_binding_rows(facts),
            (std::vector<std::string>{
                "Param a@" + at("& a") + f_scope + " t=Foo",
                "Param b@" + at("b = 0") + f_scope,
                "Param rest@" + at("... rest") + f_scope + " t=Args",
                "Local w@" + at("w;") + f_scope + " t=Widget",
                "Local p@" + at("* p") + f_scope + " t=Widget",
                "Local it@" + at("it =") + f_scope,
                "Local t@" + at("t;") + f_scope + " t=Thing",
                "Local box@" + at("box;") + f_scope + " t=Box",
                "Local v@" + at("v,") + f_scope + " t=vector<int>",
                "Local pv@" + at("*pv") + f_scope + " t=vector<int>",
                "Local item@" + at("& item") + f_scope,
                "Local handler@" + at("handler =") + f_scope,
                "Param e@" + at("e)") + " s=5 t=Event",  // after the loop's Block
                "Local inside@" + at("inside") + " s=5 t=Local",
            }));
  std::vector<std::string> definitions;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind == graph::BindingKind::Definition) definitions.push_back(binding.name);
  }
  EXPECT_EQ(definitions, (std::vector<std::string>{"global", "inner", "K", "member", "f"}));
}

TEST(CppBindings, ParametersOfMembersAndBlocks) {
  const std::string source = "struct S { void set(int value) { if (value) { int kept = value; } } };\n";
  FileFacts facts = extract_cpp(source);
  EXPECT_EQ(local_binding_rows(facts), (std::vector<std::string>{
                                           "Param value@" + std::to_string(offset_of(source, "value")) + " s=2",
                                           "Local kept@" + std::to_string(offset_of(source, "kept")) + " s=3",
                                       }));
  EXPECT_EQ(scope_rows(facts)[3].substr(0, 8), "3 Block ");
}

// A macro after a local's declarator is no name either; the local binds where the declarator
// the grammar found (the macro) starts.
TEST(CppBindings, AMacroAfterTheDeclaratorIsNoName) {
  const std::string source = "void f() { int local MACRO_L = 3; static Env* env UNUSED = make(); }\n";
  FileFacts facts = extract_cpp(source);
  EXPECT_EQ(local_binding_rows(facts), (std::vector<std::string>{
                                           "Local local@" + std::to_string(offset_of(source, "MACRO_L")) + " s=1",
                                           "Local env@" + std::to_string(offset_of(source, "* env")) + " s=1 t=Env",
                                       }));
}

}  // namespace
}  // namespace vornik::extract
