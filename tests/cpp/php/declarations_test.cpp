// PHP declarations through the driver: namespaces from the file or the path, functions, types and
// their members with visibility and signatures, and what is not a declaration.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// Runs the PHP front end. The path defaults to a.php, which names the module a when the source
// declares no namespace.
graph::FileFacts extract(std::string_view source, std::string_view path = "a.php") {
  return front_end_testing::extract(Language::Php, source, path);
}

// One namespace case: name labels the instantiation, and symbols holds the expected id rows for
// source read at path.
struct NamespaceCase {
  std::string name, source, path;
  Rows symbols;
};
class PhpNamespaces : public testing::TestWithParam<NamespaceCase> {};

TEST_P(PhpNamespaces, ComeFromTheFirstNamedDefinitionElseThePath) {
  EXPECT_EQ(symbol_id_rows(extract(GetParam().source, GetParam().path)), GetParam().symbols);
}

// A declared namespace names the module after its last segment. Only the first named namespace
// counts: Y under B still lands in A. The unnamed global block is passed over for B\C, which then
// holds f too. Without a namespace, a leading src/ and a lower-case .php suffix are dropped from
// the path, other folders are kept, and a name containing a dot is quoted in backticks.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpNamespaces,
    testing::Values(
        NamespaceCase{"declared", "<?php namespace App\\Models; class User {}", "src/x.php",
                      {"Class User Public vornik . . . App/Models/User#", "Module Models Public vornik . . . App/Models/"}},
        NamespaceCase{"first_of_two", "<?php namespace A; class X {} namespace B; class Y {}", "a.php",
                      {"Class X Public vornik . . . A/X#", "Class Y Public vornik . . . A/Y#",
                       "Module A Public vornik . . . A/"}},
        NamespaceCase{"braced_after_global", "<?php namespace { function f() {} } namespace B\\C { class Y {} }", "a.php",
                      {"Function f Public vornik . . . B/C/f().", "Class Y Public vornik . . . B/C/Y#",
                       "Module C Public vornik . . . B/C/"}},
        NamespaceCase{"src_path", "", "src/Http/Kernel.php", {"Module Kernel Public vornik . . . Http/Kernel/"}},
        NamespaceCase{"other_folder", "", "lib/x.php", {"Module x Public vornik . . . lib/x/"}},
        NamespaceCase{"suffix_case_kept", "", "Foo.PHP", {"Module Foo.PHP Public vornik . . . `Foo.PHP`/"}},
        NamespaceCase{"html_only", "<p>hello</p>\n", "views/page.php", {"Module page Public vornik . . . views/page/"}}),
    [](const auto& info) { return info.param.name; });

// Functions nested in a function or an if block, the anonymous class, enum cases and the trait use
// give no symbol. Properties lose their $, and var properties and unmarked methods count as
// Public. An interface member is Public whatever visibility it states.
TEST(PhpDeclarations, TypesAndMembersWithVisibility) {
  const std::string source =
      "<html><?php\n"
      "function render() { function inner() {} }\n"
      "if (true) { function skipped() {} }\n"
      "abstract class A extends B {\n"
      "  public $x = 1, $y;\n"
      "  private const C = 1, D = 2;\n"
      "  protected static function run(array $a): void { $n = new class {}; }\n"
      "  static function plain() {}\n"
      "  abstract function later();\n"
      "  var $old;\n"
      "  use T;\n"
      "}\n"
      "interface I { protected function hidden(); const Z = 1; }\n"
      "trait T { private $t; }\n"
      "enum E: string { case One = 'a'; const Q = 1; public function m() {} }\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(symbol_id_rows(facts), (Rows{"Function render Public vornik . . . a/render().",
                                      "Class A Public vornik . . . a/A#",
                                      "Static x Public vornik . . . a/A#x.",
                                      "Static y Public vornik . . . a/A#y.",
                                      "Const C Private vornik . . . a/A#C.",
                                      "Const D Private vornik . . . a/A#D.",
                                      "Method run Protected vornik . . . a/A#run().",
                                      "Method plain Public vornik . . . a/A#plain().",
                                      "Method later Public vornik . . . a/A#later().",
                                      "Static old Public vornik . . . a/A#old.",
                                      "Interface I Public vornik . . . a/I#",
                                      "Method hidden Public vornik . . . a/I#hidden().",
                                      "Const Z Public vornik . . . a/I#Z.",
                                      "Trait T Public vornik . . . a/T#",
                                      "Static t Private vornik . . . a/T#t.",
                                      "Enum E Public vornik . . . a/E#",
                                      "Const Q Public vornik . . . a/E#Q.",
                                      "Method m Public vornik . . . a/E#m().",
                                      "Module a Public vornik . . . a/"}));
  Rows signatures;
  for (const graph::Symbol& symbol : facts.symbols) signatures.push_back(symbol.signature);
  EXPECT_EQ(signatures[0], "function render()");
  EXPECT_EQ(signatures[1], "abstract class A extends B");
  // Every element of a declaration shares its node: span, line and signature.
  EXPECT_EQ(signatures[2], "public $x = 1, $y");
  EXPECT_EQ(signatures[3], "public $x = 1, $y");
  EXPECT_EQ(facts.symbols[2].span.start, facts.symbols[3].span.start);
  EXPECT_EQ(facts.symbols[2].span.end, facts.symbols[3].span.end);
  EXPECT_EQ(signatures[4], "private const C = 1, D = 2");
  // Signatures stop before the body and, like the property's, leave out the closing semicolon.
  EXPECT_EQ(signatures[6], "protected static function run(array $a): void");
  EXPECT_EQ(signatures[8], "abstract function later()");
  // Lines count from 1, so run's declaration is on the seventh line, counting the <html> line.
  EXPECT_EQ(facts.symbols[6].line, 7u);
}

TEST(PhpDeclarations, BrokenInputStillYieldsFacts) {
  // The nameless class and the unclosed parameter lists cause a parse error, yet symbols still
  // come back, ending with the Module.
  const graph::FileFacts facts = extract("<?php class { function f( } class Ok { public function g(", "a.php");
  EXPECT_FALSE(facts.symbols.empty());
  EXPECT_EQ(facts.symbols.back().kind, graph::SymbolKind::Module);
}

// A declaration whose text is not valid UTF-8 keeps its name; its signature is the replacement text.
TEST(PhpDeclarations, BytesOutsideUtf8) {
  // The literal is split after \xff so that c is not read as part of the hex escape. The variable
  // $ab\xffc gives no symbol, so only the class name carries the bad byte.
  const graph::FileFacts facts = extract("<?php $ab\xff" "c->run(); class K\xff { function g() {} }", "a.php");
  Rows signatures;
  for (const graph::Symbol& symbol : facts.symbols) signatures.push_back(symbol.name + ": " + symbol.signature);
  // g keeps its own valid signature, and the Module's signature is empty.
  EXPECT_EQ(signatures, (Rows{"K: <invalid utf8>", "g: function g()", "a: "}));
}

}  // namespace
}  // namespace vornik::extract
