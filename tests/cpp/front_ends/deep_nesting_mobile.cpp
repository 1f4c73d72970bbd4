// Deep-nesting rows of Dart and Swift.
#include "front_ends/deep_nesting.hpp"

namespace vornik::extract::deep_nesting {

using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::Rows;
using graph::RefRole;

// Dart rows run at a hundred thousand only, and Swift rows run at both depths. Several rows nest
// only a quarter or a half of the level.
std::vector<Nesting> mobile_rows() {
  return {
      {.name = "Dart_ParenthesesAndCalls", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t depth) {
         // value sits behind depth parentheses, and run( wraps depth / 4 nested wrap( calls.
         return "void f() {\n  var v = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\n  run(" +
                repeated("wrap(", depth / 4) + repeated(")", depth / 4) + ");\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         // There is one call per wrap plus run: 25,001 at a depth of 100,000.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Dart_BlocksAndClosures", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t level) {
         // Blocks and closures each take half the level, so together they nest about level deep.
         const std::size_t depth = level / 2;
         return "void f() {\n" + repeated("{ ", depth) + "first(); " + repeated("} ", depth) + "\n  var g = " +
                repeated("() { return ", depth) + "second()" + repeated("; }", depth) + ";\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Module, the function, its body, one Block per nested block and per closure body.
         EXPECT_EQ(facts.scopes.size(), 3 + 2 * (level / 2));
         // Both calls are found, first in the innermost block and second in the innermost closure.
         EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"first", "second"}));
         // The last reference, second, is expected in the last scope, which is the innermost
         // closure body.
         EXPECT_EQ(facts.references.back().scope, facts.scopes.size() - 1);
       }},
      {.name = "Dart_TypesAndSupertypes", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t level) {
         // The same type nests level / 4 deep and is used both as the supertype of A and as the
         // type of f's parameter.
         const std::string type = repeated("Box<", level / 4) + "Leaf" + repeated(">", level / 4);
         return "class A extends " + type + " {}\nvoid f(" + type + " a) {}\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Every Box and the Leaf in the extends clause count as implementation references: 25,001
         // at 100,000.
         EXPECT_EQ(names_of(facts, RefRole::IsImplementation).size(), level / 4 + 1);
         // Type arguments give no type reference.
         EXPECT_EQ(names_of(facts, RefRole::TypeRef), (Rows{"Box"}));
       }},
      {.name = "Dart_AssignmentChains", .language = Language::Dart, .path = "lib/a.dart", .levels = kHundredThousand,
       .source = [](std::size_t level) { return "void f() { " + repeated("abc = ", level / 4) + "1; }\n"; },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Each abc = is one write: 25,000 at 100,000.
         EXPECT_EQ(names_of(facts, RefRole::Write).size(), level / 4);
         // The chained assignments must not produce any read of abc.
         EXPECT_TRUE(names_of(facts, RefRole::Read).empty());
       }},
      {.name = "Swift_ParenthesesAndCalls", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t depth) {
         // value sits behind depth parentheses, and run( wraps depth / 4 wrap( calls.
         return "func f() {\n  let v = " + repeated("(", depth) + "value" + repeated(")", depth) + "\n  run(" +
                repeated("wrap(", depth / 4) + repeated(")", depth / 4) + ")\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         // At a million this expects 250,001 calls.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Swift_BlocksAndClosures", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t depth) {
         // Half the depth goes to nested if bodies and half to nested closures.
         return "func f() {\n" + repeated("if ok { ", depth / 2) + "run() " + repeated("} ", depth / 2) + "\nlet g = " +
                repeated("{ ", depth / 2) + "call() " + repeated("} ", depth / 2) + "\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, function, one Block per if body, a Function and a Block per closure.
         EXPECT_EQ(facts.scopes.size(), 2 + depth / 2 + depth);
         // Nesting hides neither run nor call.
         EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"run", "call"}));
       }},
      {.name = "Swift_GenericTypes", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t level) {
         return "func f(a: " + repeated("Box<", level / 4) + "Leaf" + repeated(">", level / 4) + ") {}\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // The expected count is one TypeRef per Box plus Leaf.
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), level / 4 + 1);
       }},
      // Each nested type's identifier holds every enclosing type: past the per-file limit (about
      // 5,800 levels) the front end answers with an error instead of exhausting memory.
      {.name = "Swift_TypesHitTheIdentifierLimit", .language = Language::Swift, .path = "A.swift", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("class C { ", depth) + repeated("} ", depth); },
       .refused = [](const VornikError& error) {
         // The error text names the file and the descriptor limit that was exceeded.
         EXPECT_EQ(error.text(),
                   "malformed file facts for `A.swift`: symbol identifiers would hold more than 16777216 descriptors");
       }},
  };
}

}  // namespace vornik::extract::deep_nesting
