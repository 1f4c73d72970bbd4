// Debug text forms of identifiers and their parts, and the escapes of quoted texts.
#include <gtest/gtest.h>

#include "symbol/id.hpp"

namespace vornik::symbol {
namespace {

using D = Descriptor;

// A global identifier's debug text shows every field in this order: scheme, then package (manager,
// name, version), then lang, then descriptors. SymbolId::global sets the scheme to "vornik" and
// leaves the three package texts empty. A default GlobalRepr leaves every text empty, and its
// empty descriptor list prints as [].
TEST(DebugText, GlobalIdentifierShowsEveryField) {
  EXPECT_EQ(SymbolId::global("rust", {D::namespace_("a"), D::term("f")}).debug_text(),
            "SymbolId(Global { scheme: \"vornik\", package: Package { manager: \"\", name: \"\", version: \"\" }, "
            "lang: \"rust\", descriptors: [Namespace(\"a\"), Term(\"f\")] })");
  EXPECT_EQ(SymbolId::from_repr(GlobalRepr{}).debug_text(),
            "SymbolId(Global { scheme: \"\", package: Package { manager: \"\", name: \"\", version: \"\" }, "
            "lang: \"\", descriptors: [] })");
  // A local identifier shows only its file and its id.
  EXPECT_EQ(SymbolId::local("lib.rs", "main").debug_text(), "SymbolId(Local { file: \"lib.rs\", id: \"main\" })");
  EXPECT_EQ(debug_text(Package{"cargo", "serde", "1.0"}),
            "Package { manager: \"cargo\", name: \"serde\", version: \"1.0\" }");
}

// Each descriptor kind prints as its kind name followed by the quoted name. A method is the
// exception: it prints as a struct that includes its disambiguator, and D::method with no second
// argument leaves that disambiguator empty.
TEST(DebugText, DescriptorForms) {
  EXPECT_EQ(debug_text(D::method("f")), "Method { name: \"f\", disambiguator: MethodDisambiguator(\"\") }");
  EXPECT_EQ(debug_text(*MethodDisambiguator::make("a+1")), "MethodDisambiguator(\"a+1\")");
  EXPECT_EQ(debug_text(std::vector<Descriptor>{}), "[]");
  EXPECT_EQ(debug_text(std::vector<Descriptor>{D::namespace_("n"), D::type("T"), D::term("t"), D::type_parameter("P"),
                                               D::parameter("p"), D::meta("m"), D::macro("x")}),
            "[Namespace(\"n\"), Type(\"T\"), Term(\"t\"), TypeParameter(\"P\"), Parameter(\"p\"), Meta(\"m\"), "
            "Macro(\"x\")]");
}

TEST(DebugText, QuotedTextEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\t\r\n\0", 4), R"("\t\r\n\0")"},
      {"it's", R"("it's")"},
      {"\x1b\x7f", R"("\u{1b}\u{7f}")"},
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\""},  // printable
      {"\xC2\xA0", R"("\u{a0}")"},                                 // Zs other than the space
      {"\xC2\x85", R"("\u{85}")"},                                 // Cc
      {"\xE2\x80\x8B\xC2\xAD", R"("\u{200b}\u{ad}")"},             // Cf
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},       // Zl, Zp
      {"\xEE\x80\x80", R"("\u{e000}")"},                           // Co
      {"\xCD\xB8", R"("\u{378}")"},                                // unassigned
      {"e\xCC\x81", R"("e\u{301}")"},                              // Grapheme_Extend, not only at the start
      {"\xF3\xA0\x80\x81", R"("\u{e0001}")"},                      // a tag character (Cf)
      {"a\xFF" "b", R"("a\xffb")"},                                // not UTF-8
  };
  // Each case goes through debug_quoted on its own, so every expected text includes the
  // surrounding quotes.
  for (const auto& [text, expected] : cases) EXPECT_EQ(debug_quoted(text), expected);
  // The same escaping applies to the texts inside an identifier's debug text, so the newline in
  // the id shows as \n.
  EXPECT_EQ(SymbolId::local("a\"b.rs", "x\ny").debug_text(), R"(SymbolId(Local { file: "a\"b.rs", id: "x\ny" }))");
}

}  // namespace
}  // namespace vornik::symbol
