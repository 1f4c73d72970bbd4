// Deep-nesting rows of Java, Kotlin, Scala and C#.
#include "front_ends/deep_nesting.hpp"

namespace vornik::extract::deep_nesting {

using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::Rows;
using graph::RefRole;

namespace {

void expect_malformed(const VornikError& error) { EXPECT_EQ(error.kind(), VornikError::Kind::MalformedFacts); }

}  // namespace

std::vector<Nesting> jvm_rows() {
  return {
      {.name = "Java_Parentheses", .language = Language::Java, .path = "A.java", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "class A { int f() { return " + repeated("(", depth) + "value" + repeated(")", depth) + "; } }\n";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
       }},
      {.name = "Java_BlocksAndLambdas", .language = Language::Java, .path = "A.java", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "class A { void f() { " + repeated("{ ", depth) + "run(); " + repeated("} ", depth) + "Fn g = " +
                repeated("x -> ", depth) + "call(x); } }\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, class, method, then one scope per block and per lambda.
         EXPECT_EQ(facts.scopes.size(), 3 + 2 * depth);
         EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"run", "call"}));
       }},
      {.name = "Java_GenericTypesAndCalls", .language = Language::Java, .path = "A.java", .levels = kBoth,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 4;
         return "class A { " + repeated("Box<", depth) + "Leaf" + repeated(">", depth) + " field; void f() { run(" +
                repeated("wrap(", depth) + repeated(")", depth) + "); } }\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
         EXPECT_EQ(refs_of(facts, RefRole::Call).size(), level / 4 + 1);
       }},
      {.name = "Kotlin_Parentheses", .language = Language::Kotlin, .path = "A.kt", .levels = kBoth,
       .source = [](std::size_t depth) { return "fun f() = " + repeated("(", depth) + "value" + repeated(")", depth) + "\n"; },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
       }},
      {.name = "Kotlin_LambdasAndBlocks", .language = Language::Kotlin, .path = "A.kt", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "fun f() {\n  " + repeated("{ ", depth) + "run() " + repeated("} ", depth) + "\n}\n" + "fun g() {\n  " +
                repeated("if (c) { ", depth) + "go2() " + repeated("} ", depth) + "\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, the two functions, then one scope per lambda and per block.
         EXPECT_EQ(facts.scopes.size(), 3 + 2 * depth);
         EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"run", "go2"}));
       }},
      {.name = "Kotlin_GenericTypesAndCalls", .language = Language::Kotlin, .path = "A.kt", .levels = kBoth,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 4;
         return "val field: " + repeated("Box<", depth) + "Leaf" + repeated(">", depth) + " = run(" +
                repeated("wrap(", depth) + repeated(")", depth) + ")\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
         EXPECT_EQ(refs_of(facts, RefRole::Call).size(), level / 4 + 1);
       }},
      // Every identifier holds its whole path, so types nested this deep would need billions of
      // descriptors: the file is refused with a clean error instead.
      {.name = "Kotlin_Classes", .language = Language::Kotlin, .path = "A.kt", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("class A {\n", depth) + repeated("}\n", depth); },
       .refused = expect_malformed},
      // Each call's qualifier is its whole receiver, so a chain this long would need gigabytes of
      // qualifier text: the file is refused with a clean error instead.
      {.name = "Kotlin_MemberCallChains", .language = Language::Kotlin, .path = "A.kt", .levels = kBoth,
       .source = [](std::size_t depth) { return "val x = start" + repeated(".next()", depth) + "\n"; },
       .refused = expect_malformed},
      // Scala nesting is spread over lines: the grammar's scanner asks for the column at every token,
      // which re-reads the line, so one line this long would take the parser itself hours.
      {.name = "Scala_Parentheses", .language = Language::Scala, .path = "A.scala", .levels = kBoth,
       .source = [](std::size_t depth) { return "def f = " + repeated("(\n", depth) + "value" + repeated("\n)", depth) + "\n"; },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
       }},
      {.name = "Scala_Blocks", .language = Language::Scala, .path = "A.scala", .levels = kBoth,
       .source = [](std::size_t depth) { return "def f = {\n" + repeated("{\n", depth) + "run()\n" + repeated("}\n", depth) + "}\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, the function, then one scope per block.
         EXPECT_EQ(facts.scopes.size(), 2 + depth);
         EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"run"}));
       }},
      // A parenthesised type is a one-element tuple here, which names nothing, so the type is wide
      // rather than deep.
      {.name = "Scala_WideTypesAndDeepCalls", .language = Language::Scala, .path = "A.scala", .levels = kBoth,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 4;
         return "val field: " + repeated("Part with\n", depth) + "Leaf" + " = run(" + repeated("wrap(\n", depth) +
                repeated("\n)", depth) + ")\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
         EXPECT_EQ(refs_of(facts, RefRole::Call).size(), level / 4 + 1);
       }},
      {.name = "Scala_Objects", .language = Language::Scala, .path = "A.scala", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("object A {\n", depth) + repeated("}\n", depth); },
       .refused = expect_malformed},
      {.name = "Scala_MemberCallChains", .language = Language::Scala, .path = "A.scala", .levels = kBoth,
       .source = [](std::size_t depth) { return "val x = start" + repeated("\n.next()", depth) + "\n"; },
       .refused = expect_malformed},
      {.name = "CSharp_ParenthesesAndCalls", .language = Language::CSharp, .path = "A.cs", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "class A { int F() { return " + repeated("(", depth) + "value" + repeated(")", depth) + " + Run(" +
                repeated("Wrap(", depth / 4) + repeated(")", depth / 4) + "); } }\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "CSharp_Blocks", .language = Language::CSharp, .path = "A.cs", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "class A { void F() { " + repeated("{ ", depth) + "Run(); " + repeated("} ", depth) + "} }\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(facts.scopes.size(), 3 + depth);
         EXPECT_EQ(facts.scopes.back().parent, depth + 1);
       }},
  };
}

}  // namespace vornik::extract::deep_nesting
