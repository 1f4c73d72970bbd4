// Class bodies written on one line, and what follows a syntax error: both depend on the Kotlin
// scanner's member terminators and its error-recovery lexing (grammars/patches/tree-sitter-kotlin-ng).
#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using namespace std::string_view_literals;
using front_end_testing::Rows;
using front_end_testing::scope_rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Kotlin, source, "A.kt");
}

struct OneLineCase {
  std::string name, source;
  Rows symbols;
};
class KotlinOneLineBodies : public testing::TestWithParam<OneLineCase> {};

// A body closed on the same line as its last member gives the same symbols as one closed on
// the next line.
TEST_P(KotlinOneLineBodies, GiveTheSymbolsOfTheMultiLineForm) {
  const OneLineCase& c = GetParam();
  EXPECT_EQ(symbol_id_rows(extract(c.source)), c.symbols);
  std::string multi_line = c.source;
  for (std::size_t at = multi_line.find(" }"); at != std::string::npos; at = multi_line.find(" }", at + 2))
    multi_line[at] = '\n';
  EXPECT_EQ(symbol_id_rows(extract(multi_line)), c.symbols) << multi_line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KotlinOneLineBodies,
    testing::Values(
        OneLineCase{"companion_then_function",
                    "class A { companion object { fun create() = 1 } }\nfun after() {}\n",
                    {"Class A Public vornik . . . A/A#", "Class Companion Public vornik . . . A/A#Companion#",
                     "Method create Public vornik . . . A/A#Companion#create().",
                     "Function after Public vornik . . . A/after().", "Module A Public vornik . . . A/"}},
        OneLineCase{"property_is_no_enum_entry",
                    "class A { val p = 1 }\n",
                    {"Class A Public vornik . . . A/A#", "Const p Public vornik . . . A/A#p.",
                     "Module A Public vornik . . . A/"}},
        OneLineCase{"members_of_every_kind",
                    "class A { var n: Int = 0; fun f() {}; constructor(s: String) : this() { }; init { go() } }\n",
                    {"Class A Public vornik . . . A/A#", "Static n Public vornik . . . A/A#n.",
                     "Method f Public vornik . . . A/A#f().", "Method constructor Public vornik . . . A/A#constructor().",
                     "Module A Public vornik . . . A/"}},
        OneLineCase{"object_interface_nested",
                    "object O { val x: Int }\ninterface I { fun f(): Int }\nclass B { class C { private val q = x }; typealias T = Int }\n",
                    {"Class O Public vornik . . . A/O#", "Const x Public vornik . . . A/O#x.",
                     "Interface I Public vornik . . . A/I#", "Method f Public vornik . . . A/I#f().",
                     "Class B Public vornik . . . A/B#", "Class C Public vornik . . . A/B#C#",
                     "Const q Private vornik . . . A/B#C#q.", "TypeAlias T Public vornik . . . A/B#T#",
                     "Module A Public vornik . . . A/"}},
        OneLineCase{"enum_stays_enum",
                    "enum class E { RED, GREEN; fun next() = RED }\n",
                    {"Enum E Public vornik . . . A/E#", "Const RED Public vornik . . . A/E#RED.",
                     "Const GREEN Public vornik . . . A/E#GREEN.", "Method next Public vornik . . . A/E#next().",
                     "Module A Public vornik . . . A/"}}),
    [](const auto& info) { return info.param.name; });

TEST(KotlinOneLineBodies, ScopesOfAOneLineClass) {
  EXPECT_EQ(scope_rows(extract("class A { val p = 1; fun m() {} }")),
            (Rows{"0 Module [0,33) -", "1 Type [0,33) 0", "2 Function [21,31) 1"}));
  EXPECT_EQ(scope_rows(extract("class A { fun m() { val b = 1 } }")),
            (Rows{"0 Module [0,33) -", "1 Type [0,33) 0", "2 Function [10,31) 1"}));
}

// Error recovery once took the whole rest of the file for one token: every declaration after
// the first syntax error was lost.
TEST(KotlinSyntaxErrors, DoNotSwallowTheRestOfTheFile) {
  for (std::string_view broken : {"class A { fun f( }\nfun after() {}\n", "val s = \"\"\"abc\nfun after() {}\n",
                                   "class A { val x = ) }\nfun after() {}\n"}) {
    SCOPED_TRACE(broken);
    const Rows symbols = symbol_id_rows(extract(broken));
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "Function after Public vornik . . . A/after()."),
              symbols.end());
  }
}

// As the compiler reads it: what follows a `/*` that is never closed is comment, nested openers
// included.
TEST(KotlinSyntaxErrors, UnclosedCommentRunsToTheEnd) {
  EXPECT_EQ(symbol_id_rows(extract("fun before() {}\n/* open /* nested */\nfun after() {}\n")),
            (Rows{"Function before Public vornik . . . A/before().", "Module A Public vornik . . . A/"}));
  EXPECT_EQ(symbol_id_rows(extract("fun before() {}\n/* a \0 b */\nfun after() {}\n"sv)),
            (Rows{"Function before Public vornik . . . A/before().", "Function after Public vornik . . . A/after().",
                  "Module A Public vornik . . . A/"}));
}

// At the end of the input a skip does not move: the scanner's loops over an annotation's name
// stopped only at a space, and a file ending in an annotation never finished parsing.
TEST(KotlinSyntaxErrors, AnAnnotationAtTheEndOfTheFile) {
  const Rows module_only{"Module A Public vornik . . . A/"};
  EXPECT_EQ(symbol_id_rows(extract("/\n@")), module_only);
  EXPECT_EQ(symbol_id_rows(extract("class A {\n  val x = 1\n  @Suppress")), module_only);  // never closed
  EXPECT_EQ(symbol_id_rows(extract("class B {\n  val x = 1\n}\n@Suppress")),
            (Rows{"Class B Public vornik . . . A/B#", "Const x Public vornik . . . A/B#x.",
                  "Module A Public vornik . . . A/"}));
  EXPECT_EQ(symbol_id_rows(extract("val x: Int\n  @JvmName")),
            (Rows{"Const x Public vornik . . . A/x.", "Module A Public vornik . . . A/"}));
}

}  // namespace
}  // namespace vornik::extract
