// Sources nested a hundred thousand and a million levels deep, in every language, give facts or
// a clean error, never a crash: every pass walks with an explicit stack, and text that nesting
// copies over and over has a per-file limit. One row per language and construct; each row and
// depth is its own test, so the memory-hungry cases can run two at a time.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "c/c_fixture.hpp"
#include "ecmascript/ecma_fixture.hpp"
#include "extract/cpp_passes.hpp"
#include "front_ends/fixture.hpp"
#include "go/go_fixture.hpp"
#include "sql/sql_fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::binding_rows;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::roles_and_names;
using front_end_testing::Rows;
using graph::BindingKind;
using graph::FileFacts;
using graph::RefRole;

const std::vector<std::size_t> kBoth = {100'000, 1'000'000};
const std::vector<std::size_t> kHundredThousand = {100'000};
const std::vector<std::size_t> kMillion = {1'000'000};

/// One construct of one language, nested `level` deep (a row may nest less, say `level / 4`, where
/// the parser itself is slow). Either `check` sees the facts or `refused` sees the error.
struct Nesting {
  std::string name;  // "<Language>_<Construct>"
  Language language = Language::Sql;
  std::string path;
  std::vector<std::size_t> levels;
  std::function<std::string(std::size_t level)> source;
  std::function<void(const FileFacts& facts, std::size_t level, const std::string& source)> check;
  std::function<void(const VornikError& error)> refused;
  bool default_rules = false;
};

void expect_malformed(const VornikError& error) { EXPECT_EQ(error.kind(), VornikError::Kind::MalformedFacts); }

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

std::vector<Nesting> mobile_rows() {
  return {
      {.name = "Dart_ParenthesesAndCalls", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t depth) {
         return "void f() {\n  var v = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\n  run(" +
                repeated("wrap(", depth / 4) + repeated(")", depth / 4) + ");\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Dart_BlocksAndClosures", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 2;
         return "void f() {\n" + repeated("{ ", depth) + "first(); " + repeated("} ", depth) + "\n  var g = " +
                repeated("() { return ", depth) + "second()" + repeated("; }", depth) + ";\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Module, the function, its body, one Block per nested block and per closure body.
         EXPECT_EQ(facts.scopes.size(), 3 + 2 * (level / 2));
         EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"first", "second"}));
         EXPECT_EQ(facts.references.back().scope, facts.scopes.size() - 1);
       }},
      {.name = "Dart_TypesAndSupertypes", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t level) {
         const std::string type = repeated("Box<", level / 4) + "Leaf" + repeated(">", level / 4);
         return "class A extends " + type + " {}\nvoid f(" + type + " a) {}\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::IsImplementation).size(), level / 4 + 1);
         // Type arguments give no type reference.
         EXPECT_EQ(names_of(facts, RefRole::TypeRef), (Rows{"Box"}));
       }},
      {.name = "Dart_AssignmentChains", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t level) { return "void f() { " + repeated("abc = ", level / 4) + "1; }\n"; },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Write).size(), level / 4);
         EXPECT_TRUE(names_of(facts, RefRole::Read).empty());
       }},
      {.name = "Swift_ParenthesesAndCalls", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "func f() {\n  let v = " + repeated("(", depth) + "value" + repeated(")", depth) + "\n  run(" +
                repeated("wrap(", depth / 4) + repeated(")", depth / 4) + ")\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Swift_BlocksAndClosures", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "func f() {\n" + repeated("if ok { ", depth / 2) + "run() " + repeated("} ", depth / 2) + "\nlet g = " +
                repeated("{ ", depth / 2) + "call() " + repeated("} ", depth / 2) + "\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, function, one Block per if body, a Function and a Block per closure.
         EXPECT_EQ(facts.scopes.size(), 2 + depth / 2 + depth);
         EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"run", "call"}));
       }},
      {.name = "Swift_GenericTypes", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t level) {
         return "func f(a: " + repeated("Box<", level / 4) + "Leaf" + repeated(">", level / 4) + ") {}\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
       }},
      // Each nested type's identifier holds every enclosing type: past the per-file limit (about
      // 5,800 levels) the front end answers with an error instead of exhausting memory.
      {.name = "Swift_TypesHitTheIdentifierLimit", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("class C { ", depth) + repeated("} ", depth); },
       .refused = [](const VornikError& error) {
         EXPECT_EQ(error.text(),
                   "malformed file facts for `A.swift`: symbol identifiers would hold more than 16777216 descriptors");
       }},
  };
}

std::vector<Nesting> scripting_rows() {
  std::vector<Nesting> rows = {
      {.name = "Php_ParenthesesAndCalls", .language = Language::Php, .path = "a.php", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "<?php function f() { $total = " + repeated("(", depth) + "$value" + repeated(")", depth) + "; run(" +
                repeated("wrap(", depth / 4) + repeated(")", depth / 4) + "); }";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"total"}));
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Php_BlocksAndClosures", .language = Language::Php, .path = "a.php", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "<?php function f() { " + repeated("{ ", depth) + "$sum = 1; " + repeated("} ", depth) + "$g = " +
                repeated("fn() => ", depth) + "$last; }";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, function, then one scope per block and per arrow function.
         EXPECT_EQ(facts.scopes.size(), 2 + 2 * depth);
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"last"}));
         EXPECT_EQ(binding_rows(facts, BindingKind::Local).size(), 2u);
       }},
      {.name = "Php_ForeachListsAndTypes", .language = Language::Php, .path = "a.php", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "<?php function f($rows) { foreach ($rows as " + repeated("[", depth) + "$deep" + repeated("]", depth) +
                ") {} }";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string& source) {
         EXPECT_EQ(binding_rows(facts, BindingKind::Local),
                   (Rows{"Local deep@" + std::to_string(source.find("$deep")) + " s1"}));
       }},
      {.name = "Ruby_Parentheses", .language = Language::Ruby, .path = "a.rb", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "def f\n  total = " + repeated("(", depth) + "value" + repeated(")", depth) + "\nend\n";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"total"}));
       }},
      {.name = "Ruby_Blocks", .language = Language::Ruby, .path = "a.rb", .levels = kBoth,
       .source = [](std::size_t depth) { return "def f\n" + repeated("run { ", depth) + "last" + repeated(" }", depth) + "\nend\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, method, then one scope per block.
         EXPECT_EQ(facts.scopes.size(), 2 + depth);
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth);
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"last"}));
       }},
      // Every call on a chain is qualified by the whole chain before it: past the per-file limit
      // on qualifier text the front end answers with an error instead of exhausting memory.
      {.name = "Ruby_CallChains", .language = Language::Ruby, .path = "a.rb", .levels = kBoth,
       .source = [](std::size_t depth) { return "start" + repeated(".step", depth) + "\n"; },
       .refused = [](const VornikError& error) {
         EXPECT_EQ(error.text(), "malformed file facts for `a.rb`: qualifiers would hold more than 134217728 bytes");
       }},
      // Every identifier holds its owners' names: nested modules end with the limit's error.
      {.name = "Ruby_Modules", .language = Language::Ruby, .path = "a.rb", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("module M\n", depth) + repeated("end\n", depth); },
       .refused = [](const VornikError& error) {
         EXPECT_EQ(error.text(),
                   "malformed file facts for `a.rb`: symbol identifiers would hold more than 16777216 descriptors");
       }},
      {.name = "Shell_GroupsSubstitutionsAndArithmetic", .language = Language::Shell, .path = "run.sh", .levels = kBoth,
       .source = [](std::size_t depth) {
         return repeated("{ ", depth) + "run_it; " + repeated("} ", depth) + "\necho " + repeated("$(echo ", depth / 2) +
                "$value" + repeated(")", depth / 2) + "\nx=$(( " + repeated("(", depth) + "1" + repeated(")", depth) +
                " ))\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 2 + 2);
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
       }},
      {.name = "Shell_FunctionsInsideFunctions", .language = Language::Shell, .path = "run.sh", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("f() { local var=1; ", depth) + "run_it; " + repeated("}; ", depth) + "\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         ASSERT_EQ(facts.symbols.size(), 2u);  // the outermost function and the Module
         EXPECT_EQ(facts.scopes.size(), depth + 1);
         EXPECT_EQ(binding_rows(facts, BindingKind::Local).size(), depth);
         ASSERT_EQ(names_of(facts, RefRole::Call), (Rows{"run_it"}));
         EXPECT_EQ(facts.references.front().scope, depth);
       }},
      {.name = "Hcl_ObjectsCallsAndBlocks", .language = Language::Hcl, .path = "main.tf", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "x = " + repeated("{ k = ", depth) + "var.deep" + repeated(" }", depth) + "\ny = " + repeated("f(", depth) +
                "local.inner" + repeated(")", depth) + "\n" + "resource \"a\" \"b\" {\n" + repeated("n {\n", depth) +
                repeated("}\n", depth) + "}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string& source) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef), (Rows{"deep@" + std::to_string(4 + 6 * depth) + " q=var",
                                                          "inner@" + std::to_string(source.find("local")) + " q=local"}));
         EXPECT_EQ(facts.symbols.size(), 2u);
       }},
  };
  // Lua and Luau share every pass; the million-deep case runs on Lua alone to keep the suite short.
  for (const auto& [language, tag, levels] : {std::tuple{Language::Lua, "Lua", kBoth},
                                              std::tuple{Language::Luau, "Luau", kHundredThousand}}) {
    rows.push_back(
        {.name = std::string(tag) + "_ParenthesesAndCalls", .language = language, .path = "m.lua", .levels = levels,
         .source = [](std::size_t depth) {
           return "total = " + repeated("(", depth) + "value" + repeated(")", depth) + "\nrun(" +
                  repeated("wrap(", depth / 2) + repeated(")", depth / 2) + ")\n";
         },
         .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
           EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
           EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 2 + 1);
         }});
    rows.push_back(
        {.name = std::string(tag) + "_TablesFunctionsAndBlocks", .language = language, .path = "m.lua", .levels = levels,
         .source = [](std::size_t depth) {
           return "local M = " + repeated("{ key = ", depth) + "leaf" + repeated(" }", depth) + "\n" +
                  repeated("function outer(arg) ", depth) + repeated("end ", depth) + "\n" + repeated("do ", depth) +
                  "run() " + repeated("end ", depth) + "\n";
         },
         .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
           // Only the top-level table, its one named field, the outermost function and the Module.
           ASSERT_EQ(facts.symbols.size(), 4u);
           EXPECT_EQ(facts.symbols[1].id.to_scip_string(), "vornik . . . m/M#key.");
           // Module, one Function scope per function, one Block scope per `do`.
           EXPECT_EQ(facts.scopes.size(), 1 + 2 * depth);
           EXPECT_EQ(binding_rows(facts, BindingKind::Param).size(), depth);
           ASSERT_EQ(names_of(facts, RefRole::Call), (Rows{"run"}));
           EXPECT_EQ(facts.references.front().scope, 2 * depth);
         }});
  }
  return rows;
}
std::vector<Nesting> c_family_rows() {
  std::vector<Nesting> rows = {
      {.name = "C_Blocks", .language = Language::C, .path = "lib/unit.c", .levels = kBoth,
       .source = [](std::size_t depth) { return "void f(void) {" + repeated("{", depth) + "call_it();" + repeated("}", depth) + "}\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         ASSERT_EQ(facts.scopes.size(), depth + 2);
         EXPECT_EQ(facts.scopes.back().parent, depth);
         ASSERT_EQ(facts.references.size(), 1u);
         EXPECT_EQ(facts.references[0].scope, depth + 1);
       }},
      {.name = "C_ParenthesesAndCalls", .language = Language::C, .path = "lib/unit.c", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "int x = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\nint y = " + repeated("wrap(", depth) +
                "0" + repeated(")", depth) + ";\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         std::vector<std::string> rows = roles_and_names(facts);
         ASSERT_EQ(rows.size(), depth + 1);
         EXPECT_EQ(rows.front(), "Call wrap");
         EXPECT_EQ(rows.back(), "Read value");
       }},
      {.name = "C_Declarators", .language = Language::C, .path = "lib/unit.c", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "int " + repeated("(", depth) + "deep" + repeated(")", depth) + ";\nvoid f(void) { int " +
                repeated("*", depth) + "ptr; }\n";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string& source) {
         EXPECT_EQ(front_end_testing::symbol_rows(facts),
                   (std::vector<std::string>{"Static deep Public", "Function f Public", "Module unit Public"}));
         EXPECT_EQ(c_testing::local_binding_rows(facts),
                   (std::vector<std::string>{"Local ptr@" + std::to_string(front_end_testing::offset_of(source, "*")) + " s=1"}));
       }},
      {.name = "Cpp_BlocksAndLambdas", .language = Language::Cpp, .path = "lib/unit.cpp", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "void f() {" + repeated("{", depth) + "run_it();" + repeated("}", depth) + "}\n" + "auto g = " +
                repeated("[]{ return ", depth / 10) + "0" + repeated(";}()", depth / 10) + ";\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         ASSERT_EQ(facts.scopes.size(), depth + 2 + depth / 10);
         EXPECT_EQ(facts.scopes[depth + 1].parent, depth);
         ASSERT_FALSE(facts.references.empty());
         EXPECT_EQ(facts.references[0].scope, depth + 1);
       }},
      {.name = "Cpp_ExpressionsAndTemplateArguments", .language = Language::Cpp, .path = "lib/unit.cpp", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "int x = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\n" + "void f(" +
                repeated("Box<", depth / 10) + "Item" + repeated("> ", depth / 10) + " b);\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         std::vector<std::string> rows = roles_and_names(facts);
         ASSERT_EQ(rows.size(), 1 + depth / 10 + 1);
         EXPECT_EQ(rows.front(), "Read value");
         EXPECT_EQ(rows[1], "TypeRef Box");
         EXPECT_EQ(rows.back(), "TypeRef Item");
       }},
      {.name = "Cpp_NamespacesAndClasses", .language = Language::Cpp, .path = "lib/unit.cpp", .levels = kBoth,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 10;
         return repeated("namespace n { int v; ", depth) + repeated("}", depth) + "\n" +
                repeated("struct S { int field; ", depth) + repeated("}; ", depth) + "\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Namespaces: one variable per level within the limit. Structs: every struct whose own name
         // is within the limit, and the fields of those whose members still are.
         const std::size_t limit = cpp::kMaxNestedNames;
         EXPECT_EQ(facts.symbols.size(), limit + (limit + 1) + limit + 1);
         EXPECT_EQ(facts.symbols[limit - 1].id.as_global()->descriptors.size(), 2 + limit + 1);
         EXPECT_EQ(facts.scopes.size(), 2 * (level / 10) + 1);
       }},
      {.name = "Go_Parentheses", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t depth) { return "package p\nvar v = " + repeated("(", depth) + "item" + repeated(")", depth) + "\n"; },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (std::vector<std::string>{"item"}));
       }},
      {.name = "Go_Blocks", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "package p\nfunc f() {\n" + repeated("{", depth) + "value := run()" + repeated("}", depth) + "\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         ASSERT_EQ(facts.scopes.size(), depth + 2);
         EXPECT_EQ(facts.scopes.back().parent, depth);
         ASSERT_EQ(go_testing::local_bindings(facts).size(), 1u);
         EXPECT_EQ(facts.bindings[0].scope, depth + 1);
         EXPECT_EQ(names_of(facts, RefRole::Call), (std::vector<std::string>{"run"}));
       }},
      {.name = "Go_TypesAndCalls", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 4;
         return "package p\ntype S struct { f " + repeated("[]", depth) + "Leaf }\n" + "func g() { var ptr " +
                repeated("*", depth) + "Server\n" + "run(" + repeated("wrap(", depth) + repeated(")", depth) + ") }\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), 1u);
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), level / 4 + 1);
         const std::vector<std::string> locals = go_testing::local_bindings(facts);
         ASSERT_EQ(locals.size(), 1u);
         EXPECT_TRUE(locals[0].ends_with("type=Server")) << locals[0];
       }},
      // Tree-sitter itself takes seconds to parse a few hundred thousand nested literals.
      {.name = "Go_FunctionLiterals", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 10;
         return "package p\nvar v = " + repeated("func(arg int) { keep(", depth) + "run()" + repeated(") }", depth) + "\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         const std::size_t depth = level / 10;
         ASSERT_EQ(facts.scopes.size(), depth + 1);
         EXPECT_EQ(facts.scopes.back().parent, depth - 1);
         ASSERT_EQ(facts.bindings.size(), depth + 1);  // one parameter per literal, then the definition of v
         EXPECT_EQ(facts.bindings[depth - 1].scope, depth);
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth + 1);
       }},
  };
  for (std::size_t rust_depth : kBoth) {
    const auto rust = [&](std::string name, std::function<std::string(std::size_t)> source,
                          std::function<void(const FileFacts&, std::size_t, const std::string&)> check) {
      rows.push_back({.name = "Rust_" + name, .language = Language::Rust, .path = "src/deep.rs", .levels = {rust_depth},
                      .source = std::move(source), .check = std::move(check), .default_rules = true});
    };
    rust(
        "Brackets",
        [](std::size_t depth) { return "fn main() { let v = " + repeated("[", depth) + "item" + repeated("]", depth) + "; }\n"; },
        [](const FileFacts& facts, std::size_t, const std::string&) {
          EXPECT_EQ(names_of(facts, RefRole::Read), std::vector<std::string>{"item"});
          EXPECT_EQ(facts.scopes.size(), 2u);
        });
    rust(
        "Blocks", [](std::size_t depth) { return "fn main() " + repeated("{ ", depth) + "run();" + repeated(" }", depth) + "\n"; },
        [](const FileFacts& facts, std::size_t depth, const std::string&) {
          ASSERT_EQ(facts.scopes.size(), depth + 1);  // the body block has no scope of its own
          EXPECT_EQ(facts.scopes.back().parent, depth - 1);
          const std::vector<graph::Reference> calls = ecma_testing::references_of(facts, RefRole::Call);
          ASSERT_EQ(calls.size(), 1u);
          EXPECT_EQ(calls[0].scope, depth);
        });
    rust(
        "ExpressionsInParentheses",
        [](std::size_t depth) { return "fn f() { total = " + repeated("(", depth) + "load(x)" + repeated(")", depth) + "; }\n"; },
        [](const FileFacts& parens, std::size_t, const std::string&) {
          EXPECT_EQ(names_of(parens, RefRole::Call), std::vector<std::string>{"load"});
          EXPECT_EQ(names_of(parens, RefRole::Write), std::vector<std::string>{"total"});
        });
    rust(
        "FieldChains", [](std::size_t depth) { return "fn f() { root" + repeated(".next", depth) + "; }\n"; },
        [](const FileFacts& chain, std::size_t depth, const std::string&) {
          EXPECT_EQ(names_of(chain, RefRole::Read).size(), depth + 1);
        });
  }
  const auto rust = [&](std::string name, std::function<std::string(std::size_t)> source,
                        std::function<void(const FileFacts&, std::size_t, const std::string&)> check) {
    rows.push_back({.name = "Rust_" + name, .language = Language::Rust, .path = "src/deep.rs", .levels = kHundredThousand,
                    .source = std::move(source), .check = std::move(check), .default_rules = true});
  };
  rust(
      "Types", [](std::size_t depth) { return "fn f(p: " + repeated("Box<", depth) + "Leaf" + repeated(">", depth) + ") {}\n"; },
      [](const FileFacts& types, std::size_t depth, const std::string&) {
        EXPECT_EQ(names_of(types, RefRole::TypeRef).size(), depth + 1);
      });
  // Nested function types capture their parameters again at every level; each is walked once.
  rust(
      "FunctionTypes",
      [](std::size_t depth) { return "fn f(g: " + repeated("fn(a: ", depth) + "Leaf" + repeated(")", depth) + ") {}\n"; },
      [](const FileFacts& function_types, std::size_t, const std::string&) {
        EXPECT_EQ(names_of(function_types, RefRole::TypeRef), std::vector<std::string>{"Leaf"});
      });
  rust(
      "UseLists", [](std::size_t depth) { return "use " + repeated("a::{", depth) + "b" + repeated("}", depth) + ";\n"; },
      [](const FileFacts& uses, std::size_t, const std::string&) {
        EXPECT_EQ(names_of(uses, RefRole::Import), std::vector<std::string>{"b"});
      });
  rust(
      "UsePaths", [](std::size_t depth) { return "use " + repeated("seg::", depth) + "leaf;\n"; },
      [](const FileFacts& paths, std::size_t depth, const std::string&) {
        EXPECT_EQ(names_of(paths, RefRole::ModuleRef).size(), depth);
        EXPECT_EQ(names_of(paths, RefRole::Import), std::vector<std::string>{"leaf"});
      });
  rust(
      "Closures", [](std::size_t depth) { return "fn f() { let c = " + repeated("|x| ", depth) + "x; }\n"; },
      [](const FileFacts& closures, std::size_t depth, const std::string&) {
        EXPECT_EQ(closures.bindings.size(), depth + 2);  // c, every x, the definition of f
      });
  rust(
      "CallsAroundSql",
      [](std::size_t depth) {
        return "fn f() { " + repeated("wrap(", depth) + "sqlx::query(\"SELECT * FROM t1\")" + repeated(")", depth) + "; }\n";
      },
      [](const FileFacts& sql, std::size_t, const std::string&) {
        EXPECT_EQ(names_of(sql, RefRole::TypeRef), (std::vector<std::string>{"sqlx", "t1"}));  // the path call, the table
      });
  return rows;
}
std::vector<Nesting> other_rows() {
  std::vector<Nesting> rows = {
      {.name = "Pascal_ParenthesesAndCalls", .language = Language::Pascal, .path = "P.dpr", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "program P;\nbegin\n  Total := " + repeated("(", depth) + "Value" + repeated(")", depth) + ";\n  Run(" +
                repeated("Wrap(", depth / 4) + repeated(")", depth / 4) + ");\nend.\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"Value"}));
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Pascal_Blocks", .language = Language::Pascal, .path = "P.dpr", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "program P;\nbegin\n" + repeated("begin ", depth) + "Run; " + repeated("end; ", depth) + "\nend.\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, program, the program's block, then one Block per level.
         EXPECT_EQ(facts.scopes.size(), 3 + depth);
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"Run"}));
       }},
      // Procedures nested among each other's local declarations: only the outermost is a symbol
      // and has a scope; every parameter binds in it.
      {.name = "Pascal_NestedProcedures", .language = Language::Pascal, .path = "P.dpr", .levels = kBoth,
       .source = [](std::size_t level) {
         return "program P;\n" + repeated("procedure Inner(Arg: Integer); ", level / 4) + repeated("begin end; ", level / 4) +
                "begin\nend.\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(facts.symbols.size(), 2u);
         EXPECT_EQ(facts.scopes.size(), 4u);
         EXPECT_EQ(binding_rows(facts, BindingKind::Param).size(), level / 4);
       }},
      {.name = "Solidity_ParenthesesAndCalls", .language = Language::Solidity, .path = "A.sol", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "contract A { function f() public { total = " + repeated("(", depth) + "value" + repeated(")", depth) +
                "; run(" + repeated("wrap(", depth / 4) + repeated(")", depth / 4) + "); } }\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Solidity_Blocks", .language = Language::Solidity, .path = "A.sol", .levels = kBoth,
       .source = [](std::size_t depth) {
         return "contract A { function f() public { " + repeated("{ ", depth) + "uint256 deep = 1; " +
                repeated("} ", depth) + "} }\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, contract, function, then one Block per level.
         EXPECT_EQ(facts.scopes.size(), 3 + depth);
         EXPECT_EQ(binding_rows(facts, BindingKind::Local).size(), 1u);
       }},
      {.name = "Solidity_MappingTypes", .language = Language::Solidity, .path = "A.sol", .levels = kBoth,
       .source = [](std::size_t level) {
         return "contract A { " + repeated("mapping(Key => ", level / 4) + "Leaf" + repeated(")", level / 4) + " store; }\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
       }},
      {.name = "Ecma_Brackets", .language = Language::TypeScript, .path = "deep.ts", .levels = kMillion,
       .source = [](std::size_t depth) { return "const value = " + repeated("[", depth) + "item" + repeated("]", depth) + ";\n"; },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (std::vector<std::string>{"item"}));
       },
       .default_rules = true},
      {.name = "Ecma_ArrowFunctions", .language = Language::JavaScript, .path = "deep.js", .levels = kMillion,
       .source = [](std::size_t depth) { return "const make = " + repeated("arg => ", depth) + "call(arg);\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(facts.scopes.size(), depth + 1);
         EXPECT_EQ(facts.scopes.back().parent, depth - 1);
         const std::vector<graph::Reference> calls = ecma_testing::references_of(facts, RefRole::Call);
         ASSERT_EQ(calls.size(), 1u);
         EXPECT_EQ(calls[0].scope, depth);
       },
       .default_rules = true},
      {.name = "Ecma_JsxElements", .language = Language::TypeScript, .path = "deep.tsx", .levels = kMillion,
       .source = [](std::size_t depth) {
         return "const view = " + repeated("<div>", depth) + "{render()}" + repeated("</div>", depth) + ";\n";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Call), (std::vector<std::string>{"render"}));
       },
       .default_rules = true},
      {.name = "Ecma_TypesAndCalls", .language = Language::TypeScript, .path = "deep.ts", .levels = kMillion,
       .source = [](std::size_t level) {
         const std::size_t depth = level / 4;
         return "function f(p: " + repeated("Box<", depth) + "Leaf" + repeated(">", depth) + ") {}\n" + "run(" +
                repeated("wrap(", depth) + repeated(")", depth) + ");\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
         EXPECT_EQ(refs_of(facts, RefRole::Call).size(), level / 4 + 1);
       },
       .default_rules = true},
  };
  // Each subquery adds three tree levels (relation, subquery, from): 340,000 of them make a tree
  // over a million deep at a third of the parse time and memory of a million subqueries.
  const std::vector<std::size_t> subqueries = {340'000};
  for (Nesting sql : std::vector<Nesting>{
           {.name = "Sql_AMillionParentheses", .levels = kMillion,
            .source = [](std::size_t depth) { return "SELECT " + repeated("(", depth) + "1" + repeated(")", depth) + " FROM t;"; },
            .check = [](const FileFacts& facts, std::size_t, const std::string&) {
              EXPECT_EQ(sql_testing::ref_names(facts.references), (std::vector<std::string>{"t@1"}));
            }},
           {.name = "Sql_SubqueriesAMillionLevelsDeep", .levels = subqueries,
            .source = [](std::size_t count) {
              return "SELECT * FROM " + repeated("(SELECT * FROM ", count) + "deepest" + repeated(") s", count) + ";";
            },
            .check = [](const FileFacts& facts, std::size_t count, const std::string&) {
              ASSERT_EQ(facts.references.size(), 1u);
              EXPECT_EQ(facts.references[0].name, "deepest");
              // Module, the statement, and one scope per subquery, each inside the one before.
              ASSERT_EQ(facts.scopes.size(), count + 2);
              EXPECT_EQ(facts.references[0].scope, count + 1);
              EXPECT_EQ(facts.scopes.back().parent, count);
            }},
           {.name = "Sql_AMillionUnclosedParentheses", .levels = kMillion,
            .source = [](std::size_t depth) { return "SELECT * FROM t WHERE " + repeated("(", depth); },
            .check = [](const FileFacts& facts, std::size_t, const std::string&) {
              EXPECT_EQ(sql_testing::ref_names(facts.references), (std::vector<std::string>{"t@1"}));
            }},
       }) {
    sql.language = Language::Sql;
    sql.path = "db/schema.sql";
    rows.push_back(std::move(sql));
  }
  return rows;
}

// Python: one assignment whose value nests `level` deep.
std::vector<Nesting> python_rows() {
  struct Value {
    std::string name, open, middle, close;
    std::vector<std::size_t> levels;
    std::size_t writes = 1;  // an unclosed bracket leaves no assignment
  };
  std::vector<Nesting> rows;
  for (const Value& value : {Value{"Brackets", "[", "1", "]", kMillion}, Value{"Parentheses", "(", "1", ")", kMillion},
                             Value{"UnclosedBrackets", "[", "", "", kMillion, 0},
                             Value{"MethodCalls", "conn.run(", "sql", ")", kHundredThousand},
                             Value{"Lambdas", "lambda: ", "1", "", kHundredThousand}}) {
    rows.push_back({.name = "Python_" + value.name, .language = Language::Python, .path = "deep.py", .levels = value.levels,
                    .source = [value](std::size_t depth) {
                      return "value = " + repeated(value.open, depth) + value.middle + repeated(value.close, depth) + "\n";
                    },
                    .check = [writes = value.writes](const FileFacts& facts, std::size_t, const std::string&) {
                      EXPECT_EQ(names_of(facts, RefRole::Write).size(), writes);
                      ASSERT_FALSE(facts.symbols.empty());
                      EXPECT_EQ(facts.symbols.back().kind, graph::SymbolKind::Module);
                    },
                    .default_rules = true});
  }
  rows.push_back(
      {.name = "Python_NestedCallsAreAllFound", .language = Language::Python, .path = "deep.py", .levels = kHundredThousand,
       .source = [](std::size_t depth) {
         return repeated("conn.execute(", depth) + "'SELECT * FROM users'" + repeated(")", depth) + "\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth);
         EXPECT_EQ(names_of(facts, RefRole::Read).size(), depth);  // each receiver
         EXPECT_EQ(names_of(facts, RefRole::TypeRef).size(), 1u);  // only the innermost call has a literal
       },
       .default_rules = true});
  rows.push_back(
      {.name = "Python_NestedAnnotation", .language = Language::Python, .path = "deep.py", .levels = kHundredThousand,
       .source = [](std::size_t depth) { return "value: " + repeated("List[", depth) + "int" + repeated("]", depth) + " = 1\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::TypeRef).size(), depth + 1);
         ASSERT_FALSE(facts.bindings.empty());
         EXPECT_EQ(facts.bindings[0].type_name, "List[" + repeated("List[", depth - 1) + "int" + repeated("]", depth));
       }});
  // Each level is indented one more space, alternating conditionals and functions. The grammar's
  // scanner keeps some 250 indentation levels; deeper lines become error nodes.
  rows.push_back({.name = "Python_NestedStatements", .language = Language::Python, .path = "deep.py", .levels = {2'000},
                  .source = [](std::size_t depth) {
                    std::string source;
                    for (std::size_t level = 0; level < depth; ++level)
                      source += std::string(level, ' ') + (level % 2 == 0 ? "if flag:\n" : "def inner():\n");
                    return source + std::string(depth, ' ') + "pass\n";
                  },
                  .check = [](const FileFacts& facts, std::size_t, const std::string&) {
                    ASSERT_GT(facts.scopes.size(), 100u);
                    for (std::size_t scope_idx = 1; scope_idx < facts.scopes.size(); ++scope_idx)
                      EXPECT_EQ(facts.scopes[scope_idx].parent, scope_idx - 1);
                    EXPECT_EQ(facts.symbols.front().name, "inner");
                  }});
  return rows;
}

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
}  // namespace vornik::extract
