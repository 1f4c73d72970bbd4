// What tree-sitter-pascal 0.10.2 (grammars/Cargo.toml, the newest release) cannot read, as the
// README's list says: the parse errors come from the grammar's rules, not a scanner. These pin what
// error recovery keeps, so that a grammar that reads them shows here (and the README changes).
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::names_of;
using front_end_testing::Rows;
using front_end_testing::scope_rows;
using front_end_testing::symbol_rows;
using graph::RefRole;

graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Pascal, source, "U.pas");
}

// A record type written in place, with a variant part: the outer record keeps its fields, the
// variant's type names are reads.
TEST(PascalGrammarLimits, RecordInPlaceWithAVariantPart) {
  const graph::FileFacts facts = extract(
      "unit U;\ninterface\ntype\n  TRec = record\n    size: Byte;\n    value: record\n      case Integer of\n"
      "        0: (a: TSingle);\n        1: (b: TDouble);\n    end;\n  end;\nimplementation\nend.\n");
  EXPECT_EQ(symbol_rows(facts), (Rows{"Struct TRec Public", "Static size Public", "Static value Public", "Module U Public"}));
  EXPECT_EQ(names_of(facts, RefRole::TypeRef), (Rows{"Byte", "record"}));
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"case", "Integer", "TSingle", "TDouble"}));
}

// A procedure directive between conditional lines (Free Pascal's cclasses.pp) in a unit's
// interface, where P is declared beside a type, and in its implementation, where O, P and Q are
// defined.
std::string unit_with_directive(bool in_interface, bool in_implementation) {
  const std::string directive = "{$ifdef X}inline;{$endif}";
  return "unit U;\ninterface\ntype\n  TItem = class\n  end;\n"
         "procedure P(a: Integer);" + (in_interface ? directive : "") +
         "\nprocedure Q(b: Integer);\nimplementation\n"
         "procedure O(c: Integer);\nbegin\n  first(c);\nend;\n"
         "procedure P(a: Integer);" + (in_implementation ? directive : "") +
         "\nbegin\n  begin\n    prefetch(a);\n  end;\nend;\n"
         "procedure Q(b: Integer);\nbegin\n  second(b);\nend;\nend.\n";
}

// Where P is only declared, the directive reads right.
TEST(PascalGrammarLimits, DirectiveBetweenConditionalLinesOnADeclaration) {
  const graph::FileFacts facts = extract(unit_with_directive(true, false));
  EXPECT_EQ(symbol_rows(facts),
            (Rows{"Class TItem Public", "Function O Public", "Function P Public", "Function Q Public", "Module U Public"}));
  EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"first", "prefetch", "second"}));
}

// Where P is defined the whole unit is a parse error, whatever the interface holds: only the
// Module symbol is left, not even the interface's type or O before P. The bodies' calls are kept; O keeps its Function
// scope, P and Q after it get none.
TEST(PascalGrammarLimits, DirectiveBetweenConditionalLinesOnADefinition) {
  for (const bool in_interface : {false, true}) {
    SCOPED_TRACE(in_interface ? "in both sections" : "in the implementation");
    const std::string source = unit_with_directive(in_interface, true);
    const graph::FileFacts facts = extract(source);
    EXPECT_EQ(symbol_rows(facts), (Rows{"Module U Public"}));
    EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"first", "prefetch", "second"}));
    Rows functions;
    for (const graph::Scope& scope : facts.scopes)
      if (scope.kind == graph::ScopeKind::Function) functions.push_back(std::to_string(scope.span.start));
    EXPECT_EQ(functions, (Rows{std::to_string(source.find("procedure O"))}));
  }
}

}  // namespace
}  // namespace vornik::extract
