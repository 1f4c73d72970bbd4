// Deep-nesting rows of PHP, Ruby, Shell, HCL, Lua and Luau.
#include "front_ends/deep_nesting.hpp"

namespace vornik::extract::deep_nesting {

using front_end_testing::binding_rows;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::Rows;
using graph::BindingKind;
using graph::RefRole;

// Each row pairs a source lambda, which builds the text for one nesting depth, with either a check
// lambda that inspects the extracted facts or a refused lambda that inspects the error. all_cases
// in deep_nesting_test.cpp moves these rows into one table and runs each at every depth its levels
// field lists.
std::vector<Nesting> scripting_rows() {
  std::vector<Nesting> rows = {
      {.name = "Php_ParenthesesAndCalls", .language = Language::Php, .path = "a.php", .levels = kBoth,
       .source = [](std::size_t depth) {
         // At depth 8 this reads `$total = (((((((($value))))))))` then `run(wrap(wrap()))`. The
         // calls nest only depth / 4 deep, with integer division, so a depth of 10 still gives two
         // wraps.
         return "<?php function f() { $total = " + repeated("(", depth) + "$value" + repeated(")", depth) + "; run(" +
                repeated("wrap(", depth / 4) + repeated(")", depth / 4) + "); }";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // However deep the parentheses go, they add no reads, and the names are expected without
         // their `$`.
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
         EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"total"}));
         // One call for `run` plus one per `wrap`, so depth 8 expects 3.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 4 + 1);
       }},
      {.name = "Php_BlocksAndClosures", .language = Language::Php, .path = "a.php", .levels = kBoth,
       .source = [](std::size_t depth) {
         // At depth 2: `{ { $sum = 1; } } $g = fn() => fn() => $last; }`. Blocks surround an
         // assignment, then a chain of arrow functions surrounds one read.
         return "<?php function f() { " + repeated("{ ", depth) + "$sum = 1; " + repeated("} ", depth) + "$g = " +
                repeated("fn() => ", depth) + "$last; }";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // Module, function, then one scope per block and per arrow function.
         EXPECT_EQ(facts.scopes.size(), 2 + 2 * depth);
         // The read of `$last` is reported once, from inside the innermost arrow function.
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"last"}));
         // Only the two assignments bind, so the count stays at two whatever the depth: neither
         // the blocks nor the parameterless arrow functions add locals.
         EXPECT_EQ(binding_rows(facts, BindingKind::Local).size(), 2u);
       }},
      {.name = "Php_ForeachListsAndTypes", .language = Language::Php, .path = "a.php", .levels = kBoth,
       .source = [](std::size_t depth) {
         // The loop target is `$deep` wrapped in depth nested list brackets, e.g. `[[$deep]]` at
         // depth 2.
         return "<?php function f($rows) { foreach ($rows as " + repeated("[", depth) + "$deep" + repeated("]", depth) +
                ") {} }";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string& source) {
         // The expected intro is the byte of the `$`, found with source.find since `$rows` never
         // matches `$deep`. The binding is expected in scope index 1 however deep the brackets go.
         EXPECT_EQ(binding_rows(facts, BindingKind::Local),
                   (Rows{"Local deep@" + std::to_string(source.find("$deep")) + " s1"}));
       }},
      {.name = "Ruby_Parentheses", .language = Language::Ruby, .path = "a.rb", .levels = kBoth,
       .source = [](std::size_t depth) {
         // Ruby ends statements at newlines, so the assignment and `end` each get their own line.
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
         // Each `run { ... }` is one call, giving depth calls; the bare `last` at the centre
         // counts as a read, not a call.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth);
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"last"}));
       }},
      // Every call on a chain is qualified by the whole chain before it: past the per-file limit
      // on qualifier text the front end answers with an error instead of exhausting memory.
      {.name = "Ruby_CallChains", .language = Language::Ruby, .path = "a.rb", .levels = kBoth,
       .source = [](std::size_t depth) { return "start" + repeated(".step", depth) + "\n"; },
       .refused = [](const VornikError& error) {
         // The k-th step's qualifier holds the k - 1 steps before it, so the total grows with the
         // square of the depth. At a hundred thousand steps, even one byte per earlier step sums
         // to about five billion bytes, far past the limit in this message.
         EXPECT_EQ(error.text(), "malformed file facts for `a.rb`: qualifiers would hold more than 134217728 bytes");
       }},
      // Every identifier holds its owners' names: nested modules end with the limit's error.
      {.name = "Ruby_Modules", .language = Language::Ruby, .path = "a.rb", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("module M\n", depth) + repeated("end\n", depth); },
       .refused = [](const VornikError& error) {
         // The k-th nested module's identifier carries k descriptors, so a hundred thousand levels
         // would total about five billion, past the limit. Being a refused row, the test asserts
         // that extraction fails and compares this message exactly.
         EXPECT_EQ(error.text(),
                   "malformed file facts for `a.rb`: symbol identifiers would hold more than 16777216 descriptors");
       }},
      {.name = "Shell_GroupsSubstitutionsAndArithmetic", .language = Language::Shell, .path = "run.sh", .levels = kBoth,
       .source = [](std::size_t depth) {
         // At depth 4: `{ { { { run_it; } } } }`, then `echo $(echo $(echo $value))`, then `x=$((
         // ((((1)))) ))`. The command substitutions nest depth / 2 deep.
         return repeated("{ ", depth) + "run_it; " + repeated("} ", depth) + "\necho " + repeated("$(echo ", depth / 2) +
                "$value" + repeated(")", depth / 2) + "\nx=$(( " + repeated("(", depth) + "1" + repeated(")", depth) +
                " ))\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // The calls are `run_it`, the outer `echo` and one `echo` per substitution, so depth 4
         // expects 4.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 2 + 2);
         // The arithmetic parentheses hold only a literal and add no reads.
         EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
       }},
      {.name = "Shell_FunctionsInsideFunctions", .language = Language::Shell, .path = "run.sh", .levels = kBoth,
       .source = [](std::size_t depth) { return repeated("f() { local var=1; ", depth) + "run_it; " + repeated("}; ", depth) + "\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         ASSERT_EQ(facts.symbols.size(), 2u);  // the outermost function and the Module
         // The Module scope plus one per function, though only the outermost function got a
         // symbol.
         EXPECT_EQ(facts.scopes.size(), depth + 1);
         // Each level's `local var=1` binds one local.
         EXPECT_EQ(binding_rows(facts, BindingKind::Local).size(), depth);
         ASSERT_EQ(names_of(facts, RefRole::Call), (Rows{"run_it"}));
         // The assertion above leaves at least one reference for front(). That reference is
         // expected in scope index depth, the last of the depth + 1 scopes.
         EXPECT_EQ(facts.references.front().scope, depth);
       }},
      {.name = "Hcl_ObjectsCallsAndBlocks", .language = Language::Hcl, .path = "main.tf", .levels = kBoth,
       .source = [](std::size_t depth) {
         // Three nestings in one file: objects around `var.deep`, calls around `local.inner`, and
         // nested `n` blocks inside one resource block.
         return "x = " + repeated("{ k = ", depth) + "var.deep" + repeated(" }", depth) + "\ny = " + repeated("f(", depth) +
                "local.inner" + repeated(")", depth) + "\n" + "resource \"a\" \"b\" {\n" + repeated("n {\n", depth) +
                repeated("}\n", depth) + "}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string& source) {
         // `x = ` is 4 bytes and each `{ k = ` is 6, so at depth 3 the `var` in `var.deep` starts
         // at byte 22. The reference's byte is that of its qualifier, not of `deep`, and `inner`
         // is likewise expected at the offset of `local`.
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef), (Rows{"deep@" + std::to_string(4 + 6 * depth) + " q=var",
                                                          "inner@" + std::to_string(source.find("local")) + " q=local"}));
         // The count stays at two however deep the objects, calls and blocks nest.
         EXPECT_EQ(facts.symbols.size(), 2u);
       }},
  };
  // Lua and Luau share every pass; the million-deep case runs on Lua alone to keep the suite short.
  for (const auto& [language, tag, levels] : {std::tuple{Language::Lua, "Lua", kBoth},
                                              std::tuple{Language::Luau, "Luau", kHundredThousand}}) {
    // The lambdas capture nothing. Only the name prefix, language and levels differ between Lua
    // and Luau, and both use the path `m.lua`.
    rows.push_back(
        {.name = std::string(tag) + "_ParenthesesAndCalls", .language = language, .path = "m.lua", .levels = levels,
         .source = [](std::size_t depth) {
           // At depth 4: `total = ((((value))))` then `run(wrap(wrap()))`.
           return "total = " + repeated("(", depth) + "value" + repeated(")", depth) + "\nrun(" +
                  repeated("wrap(", depth / 2) + repeated(")", depth / 2) + ")\n";
         },
         .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
           EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value"}));
           // `run` plus depth / 2 wraps, so depth 4 expects 3.
           EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth / 2 + 1);
         }});
    rows.push_back(
        {.name = std::string(tag) + "_TablesFunctionsAndBlocks", .language = language, .path = "m.lua", .levels = levels,
         .source = [](std::size_t depth) {
           // At depth 2 this builds `local M = { key = { key = leaf } }`, two nested `function
           // outer(arg)` definitions and two `do` blocks around `run()`.
           return "local M = " + repeated("{ key = ", depth) + "leaf" + repeated(" }", depth) + "\n" +
                  repeated("function outer(arg) ", depth) + repeated("end ", depth) + "\n" + repeated("do ", depth) +
                  "run() " + repeated("end ", depth) + "\n";
         },
         .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
           // Only the top-level table, its one named field, the outermost function and the Module.
           ASSERT_EQ(facts.symbols.size(), 4u);
           // The field's identifier runs through the path's namespace `m` and the table `M`; the
           // nested `key` fields get no symbols.
           EXPECT_EQ(facts.symbols[1].id.to_scip_string(), "vornik . . . m/M#key.");
           // Module, one Function scope per function, one Block scope per `do`.
           EXPECT_EQ(facts.scopes.size(), 1 + 2 * depth);
           // Each nested function's `arg` is one parameter binding.
           EXPECT_EQ(binding_rows(facts, BindingKind::Param).size(), depth);
           ASSERT_EQ(names_of(facts, RefRole::Call), (Rows{"run"}));
           // The assertion above leaves a reference for front(). `run()` is expected in scope
           // index 2 * depth, the last scope listed.
           EXPECT_EQ(facts.references.front().scope, 2 * depth);
         }});
  }
  return rows;
}

}  // namespace vornik::extract::deep_nesting
