// PHP scopes and local bindings through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

// Same unwrapping helper as the references tests, with PHP and path "a.php".
graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Php, source, "a.php"); }

TEST(PhpScopes, FunctionBodiesOpenNoBlockOfTheirOwn) {
  const std::string source = "<?php function f($a) { if ($a) { $b = 1; } }";
  const graph::FileFacts facts = extract(source);
  // Rows are index, kind, byte range and parent (`-` for none). The function's scope runs from
  // `function` at byte 6 to the end, and its `{` at byte 21 opens nothing. Only the `if` body,
  // from its brace at 31, is a block.
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,44) -", "1 Function [6,44) 0", "2 Block [31,42) 1"}));
  EXPECT_EQ(binding_rows(facts, BindingKind::Param), (Rows{"Param a@17 s1"}));
  EXPECT_EQ(binding_rows(facts, BindingKind::Local), (Rows{"Local b@33 s2"}));
}

TEST(PhpScopes, TypesNamespacesClosuresAndArrowFunctions) {
  const std::string source =
      "<?php namespace N {\n"
      "class K { function m($p = function() { return 1; }) { $f = fn($v) => fn() => $v; } }\n"
      "interface I { function i(); }\n"
      "{ $loose = 1; }\n"
      "}\n"
      "namespace M;\n";
  const graph::FileFacts facts = extract(source);
  // The braced namespace is a Type scope under the module, holding class K and interface I. The
  // bodiless `i()` still gets a Function scope, the nested arrow functions each get one, and the
  // loose block's parent is the namespace. The unbraced `namespace M;` opens no scope.
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,166) -", "1 Type [6,152) 0", "2 Type [20,104) 1",
                                     "3 Function [30,102) 2", "4 Function [79,99) 3", "5 Function [89,99) 4",
                                     "6 Type [105,134) 1", "7 Function [119,132) 6", "8 Block [135,150) 1"}));
  // The closure in the default value is not walked for scopes; `$loose` binds in its block.
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local f@" + std::to_string(offset_of(source, "$f")) + " s3",
                  "Local loose@" + std::to_string(offset_of(source, "$loose")) + " s8"}));
}

TEST(PhpBindings, ParametersWithTheirTypes) {
  const std::string source =
      "<?php\nfunction f(int &$n, ?\\App\\Foo $o, ?Foo $q, A|B $u, ...$rest) {}\n"
      "class K { public function __construct(private Repo $repo) {} }\n"
      "$g = function(Gen<int> $w) {}; $h = fn($v) => $v * 2;\n";
  const graph::FileFacts facts = extract(source);
  auto at_ = [&](std::string_view needle) { return std::to_string(offset_of(source, needle)); };
  // The type text is kept after a fashion: `int &$n` gives `int`, and `?\App\Foo` keeps only
  // `Foo`, yet an unqualified `?Foo` keeps its `?`. A union stays whole, `Gen<int>` becomes `Gen`,
  // and an untyped variadic has no type. Scope s2 is class K, so the constructor is s3, the
  // closure s4 and the arrow function s5.
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param n@" + at_("$n") + " s1 :int", "Param o@" + at_("$o") + " s1 :Foo",
                  "Param q@" + at_("$q") + " s1 :?Foo", "Param u@" + at_("$u") + " s1 :A|B",
                  "Param rest@" + at_("$rest") + " s1", "Param repo@" + at_("$repo") + " s3 :Repo",
                  "Param w@" + at_("$w") + " s4 :Gen", "Param v@" + at_("$v") + " s5"}));
  // Assignments at the top level bind nothing.
  EXPECT_TRUE(binding_rows(facts, BindingKind::Local).empty());
}

TEST(PhpBindings, ForeachVariablesInsideFunctionsOnly) {
  const std::string source =
      "<?php\nforeach ($top as $t) {}\n"
      "function f($rows) {\n"
      "  foreach ($rows as $k => [$a, [$b, &$c]]) { $d = 1; }\n"
      "  foreach ($rows as list('x' => $e)) echo $e;\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  auto at_ = [&](std::string_view needle) { return std::to_string(offset_of(source, needle)); };
  // The top-level loop's body is scope 1; its variable lies outside it and binds nothing.
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local k@" + at_("$k") + " s2", "Local a@" + at_("$a") + " s2", "Local b@" + at_("$b") + " s2",
                  "Local c@" + at_("$c") + " s2", "Local d@" + at_("$d") + " s3", "Local e@" + at_("$e") + " s2"}));
  // Parameters, then locals in document order, then the definition, no imports.
  Rows kinds;
  for (const graph::Binding& binding : facts.bindings) kinds.push_back(std::string(graph::name_of(binding.kind)));
  // One `Param` for `$rows`, six `Local`s and one `Definition` for `f`.
  EXPECT_EQ(kinds, (Rows{"Param", "Local", "Local", "Local", "Local", "Local", "Local", "Definition"}));
}

}  // namespace
}  // namespace vornik::extract
