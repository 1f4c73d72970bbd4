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

// A procedure directive between conditional lines (Free Pascal's cclasses.pp): the bodies' calls
// are kept, inside Block scopes with no Function scope.
TEST(PascalGrammarLimits, DirectiveBetweenConditionalLines) {
  const graph::FileFacts facts = extract(
      "unit U;\ninterface\nimplementation\n"
      "procedure Q(a: Integer);{$ifdef X}inline;{$endif}\nbegin\n  begin\n    prefetch(a);\n  end;\nend;\n"
      "end.\n");
  EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"prefetch"}));
  for (const std::string& row : scope_rows(facts)) EXPECT_EQ(row.find("Function"), std::string::npos) << row;
}

}  // namespace
}  // namespace vornik::extract
