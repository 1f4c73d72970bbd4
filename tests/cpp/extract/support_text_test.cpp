/*
 * Checks the text helpers of extract/support.hpp against small parsed trees and plain strings.
 * They cover slicing a node's source with a UTF-8 check, and a scope that vouches for a text so
 * that slices inside it skip that check. They also cover cutting a declaration down to a one-line
 * signature, deriving a module name and Module symbol from namespaces or a path, building a symbol
 * from a node, and trimming names and white space. Trees come from the fixture's Parsed and nodes
 * from first_of_kind.
 */
#include <gtest/gtest.h>

#include "extract/support.hpp"
#include "fixture.hpp"

namespace vornik::extract {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

using testing::first_of_kind;
using testing::Parsed;

TEST(NodeText, IsTheSourceSliceOrTheInvalidMarker) {
  Parsed parsed(tree_sitter_python(), "value = 1\n");
  TSNode assignment = first_of_kind(parsed.root(), "assignment");
  // The assignment node stops before the trailing newline, so the slice is the nine bytes "value =
  // 1" and not the whole text.
  EXPECT_EQ(node_text(assignment, parsed.source), "value = 1");
  EXPECT_EQ(field_text(assignment, "left", parsed.source), "value");
  // An assignment without an annotation has no "type" field, so field_text gives nullopt rather
  // than an empty string.
  EXPECT_EQ(field_text(assignment, "type", parsed.source), std::nullopt);
  // Anonymous children are found by their token text.
  EXPECT_EQ(child_text(assignment, "=", parsed.source), "=");
  // With a named kind, child_text gives the text of the matching direct child, here the left-hand
  // identifier.
  EXPECT_EQ(child_text(assignment, "identifier", parsed.source), "value");
  // The identifier sits two levels below the root, under the expression statement and the
  // assignment.
  EXPECT_EQ(child_text(parsed.root(), "identifier", parsed.source), std::nullopt);  // only direct children

  // The 4 is the byte length of the field name "left", as the runtime takes name and length
  // separately.
  TSNode left = ts_node_child_by_field_name(assignment, "left", 4);
  EXPECT_TRUE(is_field_of(left, assignment, "left"));
  EXPECT_FALSE(is_field_of(left, assignment, "right"));
  // A null node as the parent never matches, even for the right field name.
  EXPECT_FALSE(is_field_of(left, TSNode{}, "left"));

  // A slice that cuts a multi-byte character is not valid UTF-8.
  std::string cut = "x = 1\n\xC3";
  // The lone lead byte 0xC3 lacks its continuation byte, and the root's slice takes it in.
  Parsed broken(tree_sitter_python(), cut);
  // node_text puts the marker string in place of a failing slice, while node_text_if_valid gives
  // nullopt.
  EXPECT_EQ(node_text(broken.root(), broken.source), "<invalid utf8>");
  EXPECT_EQ(node_text_if_valid(broken.root(), broken.source), std::nullopt);
}

// A ValidSourceScope lets node_text skip the UTF-8 check only for slices lying inside the text it
// was given. Scopes nest: the innermost one decides, and the outer one holds again once the inner
// ends.
TEST(ValidSourceScope, SkipsTheCheckForSlicesInsideItsTextWhileItLives) {
  Parsed broken(tree_sitter_python(), "x = 1\n\xC3");
  const TSNode root = broken.root();
  const std::string_view source = broken.source;
  {
    // The prefix is the six bytes "x = 1\n", but the root's slice ends after the seventh byte,
    // 0xC3, so the check still runs.
    const ValidSourceScope prefix(source.substr(0, 6));
    EXPECT_EQ(node_text(root, source), "<invalid utf8>");  // the slice reaches past the known text
  }
  {
    // Taken at its word, a scope over the whole text passes every slice of it.
    const ValidSourceScope whole(source);
    EXPECT_NE(node_text(root, source), "<invalid utf8>");
    {
      // The root's slice lies outside this unrelated text, so the inner scope brings the check
      // back although the outer one covers the slice.
      const ValidSourceScope other("y = 2\n");
      EXPECT_EQ(node_text(root, source), "<invalid utf8>");
    }
    EXPECT_NE(node_text(root, source), "<invalid utf8>");  // the outer scope again
  }
  EXPECT_EQ(node_text(root, source), "<invalid utf8>");
}

TEST(IsValidUtf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  // Each string breaks one rule of UTF-8. There is a lead byte with no continuation, an overlong
  // form, an encoded surrogate and a code point above the Unicode range. The last two are a lone
  // continuation byte and a byte UTF-8 never uses.
  for (std::string_view bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "a\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

struct SignatureCase {
  // stops lists the characters that may end the signature; name only labels the generated test.
  std::string name, text, stops, expected;
};
class OneLineSignature : public ::testing::TestWithParam<SignatureCase> {};
// The cases show how one_line_signature cuts. A stop outside brackets ends the signature, and
// lines crossed inside brackets are joined. With no such stop, the signature ends at the first
// line break. White space of any width collapses to one space and is trimmed at both ends, while
// malformed bytes stay as they are.
TEST_P(OneLineSignature, CutsAtTheFirstStopOutsideBrackets) {
  const SignatureCase& c = GetParam();
  EXPECT_EQ(one_line_signature(c.text, c.stops), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, OneLineSignature,
    ::testing::Values(
        SignatureCase{"annotated_params", "def f(a: int, b: str) -> X:\n    return a\n", ":", "def f(a: int, b: str) -> X"},
        SignatureCase{"object_pattern", "function f({a, b}) {\n  return a;\n}", "{", "function f({a, b})"},
        SignatureCase{"bases_over_lines", "class C(\n    A,\n    B):\n  pass", ":", "class C( A, B)"},
        SignatureCase{"no_stop_first_line", "int f(int a,\n      int b)", ";", "int f(int a,"},
        SignatureCase{"stop_first", ":rest", ":", ""},
        SignatureCase{"empty", "", ":", ""},
        SignatureCase{"stray_close", "f) : x\nmore", ":", "f) : x"},
        SignatureCase{"stray_close_reopened", "f)( : x", ":", "f)("},
        SignatureCase{"spaces_collapse", "  a\t\rb\xC2\xA0" "c\xE2\x80\x83" "d : e", ":", "a b c d"},
        SignatureCase{"empty_stop_set", "fn f() {\n}", "", "fn f() {"},
        SignatureCase{"newline_stop", "fn f(\n a,\n b)\nbody", "\n", "fn f( a, b)"},
        SignatureCase{"paren_stop", "CREATE TABLE t (a int)", "(", "CREATE TABLE t"},
        SignatureCase{"crlf", "def f() \r\nx", "", "def f()"},
        SignatureCase{"ascii_spaces_collapse", "int  f(int\ta) {", "{", "int f(int a)"},
        SignatureCase{"ascii_next_to_wide_and_malformed", "def caf\xC3\xA9(\xFF a,\n  \xE2\x82\xAC)\xE2\x80\x83: x", ":",
                      "def caf\xC3\xA9(\xFF a, \xE2\x82\xAC)"}),
    [](const auto& info) { return info.param.name; });

// With namespaces the last one is the name. Otherwise the file name is cut at its first dot after
// the first character. For example, "..x" keeps its leading dot and is cut at the second one,
// giving ".".
TEST(ModuleName, ComesFromTheLastNamespaceOrTheFileName) {
  const std::vector<std::string> none;
  const std::vector<std::string> two{"pkg", "mod"};
  EXPECT_EQ(module_name(none, "src/a.b.py"), "a");
  EXPECT_EQ(module_name(none, "dir/Makefile"), "Makefile");
  EXPECT_EQ(module_name(none, "dir/.hidden.py"), ".hidden");  // the leading dot stays
  EXPECT_EQ(module_name(none, ".terraform.lock.hcl"), ".terraform");
  EXPECT_EQ(module_name(none, "./.rs"), ".rs");
  EXPECT_EQ(module_name(none, "../..x"), ".");
  EXPECT_EQ(module_name(none, "./a.b"), "a");
  EXPECT_EQ(module_name(none, "a.d/file"), "file");
  EXPECT_EQ(module_name(two, "whatever/x.py"), "mod");
}

TEST(ModuleSymbol, CoversTheFileWithItsNamespaces) {
  const std::vector<std::string> none;
  // A name beginning with a dot keeps it, so that the identifier has a descriptor and its
  // display string reads back.
  Symbol dotted = module_symbol(Language::Python, none, "dir/.env.py", 42);
  EXPECT_EQ(dotted.name, ".env");
  EXPECT_EQ(dotted.id, symbol::SymbolId::global("python", {Descriptor::namespace_(".env")}));
  const std::string scip = dotted.id.to_scip_string();
  // The name is backquoted in the string form because it begins with a dot; reading it back must
  // give the same descriptors.
  EXPECT_EQ(scip, "vornik . . . `.env`/");
  auto read_back = symbol::SymbolId::from_scip_string(scip);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->as_global()->descriptors, dotted.id.as_global()->descriptors);
  // A path ending in a separator gives an empty name and so a global id with no descriptors.
  Symbol nameless = module_symbol(Language::Python, none, "dir/", 0);  // no file name: no descriptor
  ASSERT_NE(nameless.id.as_global(), nullptr);
  EXPECT_TRUE(nameless.id.as_global()->descriptors.empty());

  const std::vector<std::string> two{"pkg", "mod"};
  Symbol nested = module_symbol(Language::Sql, two, "pkg/mod.sql", 7);
  EXPECT_EQ(nested.name, "mod");
  EXPECT_EQ(nested.id, symbol::SymbolId::global("sql", {Descriptor::namespace_("pkg"), Descriptor::namespace_("mod")}));
  EXPECT_EQ(nested.kind, SymbolKind::Module);
  EXPECT_EQ(nested.visibility, Visibility::Public);
  EXPECT_EQ(nested.line, 1u);
  EXPECT_EQ(nested.span, (graph::ByteSpan{0, 7}));
  EXPECT_EQ(nested.file, "pkg/mod.sql");
  EXPECT_TRUE(nested.signature.empty());

  Symbol plain = module_symbol(Language::Python, none, "a/b.py", 0);
  EXPECT_EQ(plain.id, symbol::SymbolId::global("python", {Descriptor::namespace_("b")}));
}

TEST(MakeSymbol, TakesLineAndSpanFromTheNode) {
  Parsed parsed(tree_sitter_python(), "\n\ndef run():\n    pass\n");
  TSNode function = first_of_kind(parsed.root(), "function_definition");
  const ExtractContext ctx{parsed.source, "pkg/m.py", Language::Python};
  const std::vector<std::string> namespaces{"pkg", "m"};
  // member_descriptors puts the namespaces first, then a type descriptor for the owner, then the
  // member's own descriptor.
  Symbol symbol = make_symbol(ctx, function, "run", SymbolKind::Function, Visibility::Public,
                              member_descriptors(namespaces, "Owner", Descriptor::method("run")), "def run()");
  EXPECT_EQ(symbol.line, 3u);
  EXPECT_EQ(symbol.span, (graph::ByteSpan{2, 21}));
  EXPECT_EQ(symbol.file, "pkg/m.py");
  EXPECT_EQ(symbol.id, symbol::SymbolId::global("python", {Descriptor::namespace_("pkg"), Descriptor::namespace_("m"),
                                                           Descriptor::type("Owner"), Descriptor::method("run")}));
  EXPECT_TRUE(symbol.entry_points.empty());
}

TEST(SimpleTypeName, KeepsTheLastSegmentBeforeTypeArguments) {
  // Type arguments are cut at the first "<" before the split, so the "::" inside "Foo<a::B>" does
  // not count. "List[int]" stays whole because only "<" starts arguments.
  EXPECT_EQ(simple_type_name("std::collections::HashMap<K, V>", "::"), "HashMap");
  EXPECT_EQ(simple_type_name(" ns.Foo ", "."), "Foo");
  EXPECT_EQ(simple_type_name("List[int]", "."), "List[int]");
  EXPECT_EQ(simple_type_name("a::", "::"), "");
  EXPECT_EQ(simple_type_name("Foo<a::B>", "::"), "Foo");
  EXPECT_EQ(simple_type_name("\xC2\xA0T\xE2\x80\x83", "."), "T");
}

TEST(TrimWhiteSpace, DropsWhiteCharactersAtBothEndsOnly) {
  // trim_white_space drops ASCII and multi-byte white space at either end, in any mix. It keeps a
  // trailing letter, truncated sequences and the ASCII separator bytes.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" \t a b \r\n", "a b"},
      {"\xE3\x80\x80 a\xC2\xA0", "a"},              // wide white space, also before ASCII white space
      {"a \xE2\x80\x83 \n", "a"},
      {"a\xC3\xA9 ", "a\xC3\xA9"},                   // a wide letter last stays
      {" a\xE2\x80 ", "a\xE2\x80"},                   // so does a malformed byte
      {"\xC2\x85\x0B \xC2\xA0", ""},                // nothing but white space
      {"\x1C" "a\x1F", "\x1C" "a\x1F"},             // separators are no white space
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

TEST(IsStatic, LooksAtEveryStorageClassSpecifier) {
  // "static" is the second of two storage class specifiers here, so looking at only the first
  // would miss it.
  Parsed both(tree_sitter_c(), "extern static int x;\n");
  EXPECT_TRUE(is_static(first_of_kind(both.root(), "declaration"), both.source));
  Parsed plain(tree_sitter_c(), "extern int y;\n");
  EXPECT_FALSE(is_static(first_of_kind(plain.root(), "declaration"), plain.source));
}

}  // namespace
}  // namespace vornik::extract
