// Dart namespaces, symbols, kinds, visibility, signatures and spans, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source, std::string_view path = "lib/app.dart") {
  return front_end_testing::extract(Language::Dart, source, path);
}

TEST(DartSymbols, TopLevelAndMembersInOrder) {
  const std::string source =
      "import 'dart:math';\n"
      "class _Cache extends Base with M implements I {\n"
      "  int count = 0, total;\n"
      "  static const kMax = 3;\n"
      "  Point(this.x);\n"
      "  Point.named() : x = 0;\n"
      "  factory Point.f() => Point(1);\n"
      "  const Point.c();\n"
      "  Future<void> load() async {}\n"
      "  int get size => 1;\n"
      "  set size(int v) {}\n"
      "  bool operator ==(Object o) => true;\n"
      "  void abstractOne();\n"
      "  void _reset() {}\n"
      "  void _reset() {}\n"
      "}\n"
      "mixin Walker on A { void walk() {} }\n"
      "extension StringX on String { int get len => 1; void shout() {} }\n"
      "extension on int { void lost() {} }\n"
      "enum Color { red, green(1); final int v; const Color(this.v); void paint() {} }\n"
      "class Mix = Base with M;\n"
      "extension type Id(int value) { void x() {} }\n"
      "typedef IntList = List<int>;\n"
      "typedef void Callback(int x);\n"
      "final int fixed = 1;\n"
      "late final String lateName;\n"
      "int count = 0, total = 1;\n"
      "external int ext();\n"
      "int get getter => 1;\n"
      "set setter(int v) {}\n"
      "int add(int a, int b) => a + b;\n"
      "void main() { void local() {} }\n";
  EXPECT_EQ(symbol_id_rows(extract(source, "lib/src/app.dart")),
            (Rows{"Class _Cache Internal vornik . . . src/app/_Cache#",
                  "Static count Public vornik . . . src/app/_Cache#count.",
                  "Static total Public vornik . . . src/app/_Cache#total.",
                  "Method Point Public vornik . . . src/app/_Cache#Point().",
                  "Method load Public vornik . . . src/app/_Cache#load().",
                  "Method _reset Internal vornik . . . src/app/_Cache#_reset().",
                  "Trait Walker Public vornik . . . src/app/Walker#",
                  "Method walk Public vornik . . . src/app/Walker#walk().",
                  "Class StringX Public vornik . . . src/app/StringX#",
                  "Method shout Public vornik . . . src/app/StringX#shout().",
                  "Enum Color Public vornik . . . src/app/Color#",
                  "Const red Public vornik . . . src/app/Color#red.",
                  "Const green Public vornik . . . src/app/Color#green.",
                  "TypeAlias IntList Public vornik . . . src/app/IntList#",
                  "TypeAlias Callback Public vornik . . . src/app/Callback#",
                  "Static lateName Public vornik . . . src/app/lateName.",
                  "Static count Public vornik . . . src/app/count.",
                  "Static total Public vornik . . . src/app/total.",
                  "Function add Public vornik . . . src/app/add().",
                  "Function main Public vornik . . . src/app/main().",
                  "Module app Public vornik . . . src/app/"}));
}

struct SignatureCase {
  std::string name, source, symbol, signature;
};
class DartSignatures : public testing::TestWithParam<SignatureCase> {};

TEST_P(DartSignatures, StopWhereTheKindSays) {
  const SignatureCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source);
  for (const graph::Symbol& symbol : facts.symbols) {
    if (symbol.name == c.symbol) {
      EXPECT_EQ(symbol.signature, c.signature);
      return;
    }
  }
  ADD_FAILURE() << "no symbol " << c.symbol;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DartSignatures,
    testing::Values(
        SignatureCase{"arrow_function", "int add(int a, int b) => a + b;\n", "add", "int add(int a, int b)"},
        SignatureCase{"function_with_default", "void f({int n = 1}) {}\n", "f", "void f({int n = 1})"},
        SignatureCase{"class_to_body", "class A<T extends Map<int, int>>\n    extends B {}\n", "A",
                      "class A<T extends Map<int, int>> extends B"},
        SignatureCase{"variables_keep_initialisers", "int count = 0, total = 1;\n", "total",
                      "int count = 0, total = 1"},
        SignatureCase{"field_without_semicolon", "class A { final List<int> items = [1, 2]; }\n", "items",
                      "final List<int> items = [1, 2]"},
        SignatureCase{"enum_constant_with_arguments", "enum E { big(1, 2), small }\n", "big", "big(1, 2)"},
        SignatureCase{"constructor_without_initialisers", "class A { P(int x) : y = x; }\n", "P", "P(int x)"},
        SignatureCase{"method_stops_at_arrow", "class P { int twice() => 2; }\n", "twice", "int twice()"},
        SignatureCase{"type_alias", "typedef F = void Function(int);\n", "F", "typedef F = void Function(int)"}),
    [](const auto& info) { return info.param.name; });

// Every name of one declaration has the declaration's span and line.
TEST(DartSymbols, VariablesShareTheirDeclarationsSpan) {
  const std::string source = "\nint count = 0,\n    total = 1;\nclass P { int a = 1, b = 2; }\n";
  const graph::FileFacts facts = extract(source);
  ASSERT_EQ(facts.symbols.size(), 6u);
  const graph::Symbol& count = facts.symbols[0];
  const graph::Symbol& total = facts.symbols[1];
  EXPECT_EQ(count.span, (graph::ByteSpan{1, 30}));
  EXPECT_EQ(total.span, count.span);
  EXPECT_EQ(total.line, 2u);
  EXPECT_EQ(facts.symbols[3].name, "a");
  EXPECT_EQ(facts.symbols[4].span, (graph::ByteSpan{41, 57}));  // the member's declaration, no ';'
  EXPECT_EQ(facts.symbols[4].line, 4u);
}

TEST(DartSymbols, EveryNameGetsADefinitionBindingButTheModule) {
  const graph::FileFacts facts = extract("class A { void run() {} }\nint x = 1;\n");
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Definition),
            (Rows{"Definition A@0 s0", "Definition run@10 s0", "Definition x@26 s0"}));
}

// A declaration whose text is not valid UTF-8 is signed "<invalid utf8>"; its name, valid on
// its own, stays.
TEST(DartSymbols, InvalidTextInASignature) {
  const graph::FileFacts facts = extract("void f() { var s = '\xff'; }\n");
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].name, "f");
  EXPECT_EQ(facts.symbols[0].signature, "<invalid utf8>");
}

}  // namespace
}  // namespace vornik::extract
