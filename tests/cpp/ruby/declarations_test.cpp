// Ruby declarations through the driver: namespaces from the path, classes, modules, methods and
// constants with their identifiers and signatures, and what is not a declaration.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

// The default path gives every test here the namespace billing/invoice.
graph::FileFacts extract(std::string_view source, std::string_view path = "lib/billing/invoice.rb") {
  return front_end_testing::extract(Language::Ruby, source, path);
}

struct PathCase {
  std::string name, path, module_row;
};
class RubyNamespaces : public testing::TestWithParam<PathCase> {};

TEST_P(RubyNamespaces, ComeFromThePath) {
  // Even empty source yields the file's module symbol, with Public visibility.
  const graph::FileFacts facts = extract("", GetParam().path);
  EXPECT_EQ(symbol_id_rows(facts), (Rows{GetParam().module_row}));
}

// The cases show a leading lib, app or src folder dropped, while spec and an inner lib are kept.
// Only a lowercase .rb suffix is removed, and a name that needs quoting, such as a.RB, is written
// in backquotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RubyNamespaces,
    testing::Values(PathCase{"lib", "lib/billing/invoice.rb", "Module invoice Public vornik . . . billing/invoice/"},
                    PathCase{"app", "app/models/user.rb", "Module user Public vornik . . . models/user/"},
                    PathCase{"other_folder", "spec/user_spec.rb", "Module user_spec Public vornik . . . spec/user_spec/"},
                    PathCase{"no_suffix", "Rakefile", "Module Rakefile Public vornik . . . Rakefile/"},
                    PathCase{"folder_name_as_file", "lib.rb", "Module lib Public vornik . . . lib/"},
                    PathCase{"suffix_case_kept", "src/a.RB", "Module a.RB Public vornik . . . `a.RB`/"},
                    PathCase{"folder_only_at_start", "x/lib/a.rb", "Module a Public vornik . . . x/lib/a/"}),
    [](const auto& info) { return info.param.name; });

TEST(RubyDeclarations, NestedTypesMembersAndConstants) {
  const std::string source =
      "module Billing\n"
      "  class Invoice < Base\n"
      "    TAX = 0.2\n"
      "    def total(items)\n"
      "      LOCAL = 1\n"
      "      def inner; end\n"
      "    end\n"
      "    def self.create(attrs) = new(attrs)\n"
      "    class << self\n"
      "      def hidden; end\n"
      "    end\n"
      "    def total; end\n"
      "    if x then def skipped; end end\n"
      "  end\n"
      "end\n"
      "Billing::RATE = 2\n"
      "count = 3\n"
      "class Admin::User; end\n"
      "module Empty\nend\n";
  const graph::FileFacts facts = extract(source);
  // Absent from the rows: LOCAL and inner inside a method, hidden under class << self, the second
  // total (same identifier), the def inside an if, Billing::RATE and the local count. Admin::User
  // stays one quoted name, and the file module comes last.
  EXPECT_EQ(symbol_id_rows(facts),
            (Rows{"Module Billing Unknown vornik . . . billing/invoice/Billing#",
                  "Class Invoice Unknown vornik . . . billing/invoice/Billing#Invoice#",
                  "Const TAX Unknown vornik . . . billing/invoice/Billing#Invoice#TAX.",
                  "Method total Unknown vornik . . . billing/invoice/Billing#Invoice#total().",
                  "Method create Unknown vornik . . . billing/invoice/Billing#Invoice#create().",
                  "Class Admin::User Unknown vornik . . . billing/invoice/`Admin::User`#",
                  "Module Empty Unknown vornik . . . billing/invoice/Empty#",
                  "Module invoice Public vornik . . . billing/invoice/"}));
  Rows signatures;
  for (const graph::Symbol& symbol : facts.symbols) signatures.push_back(symbol.signature);
  // A signature is the declaration's first line; the endless def keeps its body, and the file
  // module's signature is empty.
  EXPECT_EQ(signatures, (Rows{"module Billing", "class Invoice < Base", "TAX = 0.2", "def total(items)",
                              "def self.create(attrs) = new(attrs)", "class Admin::User; end", "module Empty", ""}));
  // The symbol node is the declaration itself; a constant's is its whole assignment.
  const graph::Symbol& tax = facts.symbols[2];
  EXPECT_EQ(tax.line, 3u);
  EXPECT_EQ(tax.span.start, source.find("TAX"));
  // The span covers "TAX = 0.2", which is nine bytes.
  EXPECT_EQ(tax.span.end, source.find("TAX") + 9);
  // Both `total` methods made a Definition binding; the driver kept the first symbol only.
  Rows definitions;
  for (const graph::Binding& binding : facts.bindings)
    if (binding.kind == graph::BindingKind::Definition) definitions.push_back(binding.name + "@" + std::to_string(binding.intro));
  EXPECT_EQ(definitions.size(), 8u);
  // A binding's intro is the byte offset of its def, so indexes 3 and 5 are the two total methods.
  EXPECT_EQ(definitions[3], "total@" + std::to_string(source.find("def total(")));
  EXPECT_EQ(definitions[5], "total@" + std::to_string(source.find("def total;")));
}

TEST(RubyDeclarations, CarriageReturnsAndBrokenInput) {
  const graph::FileFacts facts = extract("class  Foo <\tBar\r\n  def  run( a,\r\n b)\r\n end\r\nend\r\ndef (\n", "a.rb");
  Rows signatures;
  for (const graph::Symbol& symbol : facts.symbols) signatures.push_back(symbol.name + ": " + symbol.signature);
  // Runs of spaces and tabs collapse to one space, carriage returns go, and a multi-line def keeps
  // only its first line. The broken def ( gives no symbol, and a is the file module with an empty
  // signature.
  EXPECT_EQ(signatures, (Rows{"Foo: class Foo < Bar", "run: def run( a,", "a: "}));
}

// A declaration whose text is not valid UTF-8 keeps its name; its signature is the replacement text.
TEST(RubyDeclarations, BytesOutsideUtf8) {
  const graph::FileFacts facts = extract("def g\xfe(a)\n  x\xff.run\nend\nclass K\xc3\n end\n", "a.rb");
  Rows signatures;
  for (const graph::Symbol& symbol : facts.symbols) signatures.push_back(symbol.name + ": " + symbol.signature);
  // x\xff.run is a call, not a declaration, so only g, K and the file module appear.
  EXPECT_EQ(signatures, (Rows{"g: <invalid utf8>", "K: <invalid utf8>", "a: "}));
}

}  // namespace
}  // namespace vornik::extract
