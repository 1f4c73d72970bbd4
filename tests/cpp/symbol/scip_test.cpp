// The display string: printed forms, print-then-parse round trips, and every parse error.
#include <gtest/gtest.h>

#include "symbol/id.hpp"
#include "symbol/print.hpp"

namespace vornik::symbol {
namespace {

using D = Descriptor;

// Dereferences make's result without a check, so it is only called with texts that make accepts.
MethodDisambiguator disambiguator(std::string text) { return *MethodDisambiguator::make(std::move(text)); }

// Builds a rust global with the given scheme and package, so printing can be tested with other
// headers.
SymbolId global_with(std::string scheme, Package package, std::vector<Descriptor> descriptors) {
  return SymbolId::from_repr(GlobalRepr{std::move(scheme), std::move(package), "rust", std::move(descriptors)});
}

// What parsing can give back: the display string carries no language and no file.
SymbolId without_lang_or_file(const SymbolId& id) {
  // Parsing gives a local an empty file, so the expected local keeps only the id. For a global,
  // everything is kept except lang, which is cleared.
  if (const auto* local = id.as_local()) return SymbolId::local("", local->id);
  GlobalRepr global = *id.as_global();
  global.lang.clear();
  return SymbolId::from_repr(std::move(global));
}

// Each descriptor kind has its own suffix: / namespace, # type, . term, (disambiguator). method,
// [name] type parameter, (name) parameter, ! macro, : meta. The header is "vornik . . . ", where
// each empty package field prints as a dot. Names made of ASCII letters, digits and -+$_ print
// bare. The other names here go in backticks with each inner backtick doubled, so a`b c prints as
// `a``b c`.
TEST(ScipPrint, ExamplesOfEveryDescriptorForm) {
  const std::vector<std::pair<std::vector<Descriptor>, std::string>> cases = {
      {{D::namespace_("app"), D::method("run")}, "vornik . . . app/run()."},
      {{D::namespace_("lib"), D::type("Foo"), D::term("bar")}, "vornik . . . lib/Foo#bar."},
      {{D::namespace_("a"), D::type("Vec"), D::type_parameter("T")}, "vornik . . . a/Vec#[T]"},
      {{D::namespace_("a"), D::method("f"), D::parameter("x")}, "vornik . . . a/f().(x)"},
      {{D::namespace_("std"), D::macro("println")}, "vornik . . . std/println!"},
      {{D::namespace_("a"), D::meta("m")}, "vornik . . . a/m:"},
      {{D::method("f", disambiguator("a+1"))}, "vornik . . . f(a+1)."},
      {{D::namespace_("a-b+c$d_1")}, "vornik . . . a-b+c$d_1/"},
      {{D::namespace_("a.b"), D::namespace_("x/y"), D::type("#")}, "vornik . . . `a.b`/`x/y`/`#`#"},
      {{D::term(""), D::term("`"), D::term("a`b c")}, "vornik . . . ``.````.`a``b c`."},
      {{D::namespace_("\xC3\xA9t\xC3\xA9")}, "vornik . . . `\xC3\xA9t\xC3\xA9`/"},
  };
  for (const auto& [descriptors, expected] : cases) EXPECT_EQ(SymbolId::global("rust", descriptors).to_scip_string(), expected);
  // A local prints as "local " followed by its unchanged id. The file is dropped, and backticks or
  // spaces in the id are not quoted.
  EXPECT_EQ(SymbolId::local("lib.rs", "x").to_scip_string(), "local x");
  EXPECT_EQ(SymbolId::local("lib.rs", "a `b`.").to_scip_string(), "local a `b`.");
}

// Each package field is trimmed of white space at both ends and prints as a dot when nothing is
// left. The scheme is printed as it stands.
TEST(ScipPrint, PackageFieldsAreTrimmedOrDotted) {
  EXPECT_EQ(global_with("scip", {"cargo", "serde", "1.0"}, {D::term("x")}).to_scip_string(), "scip cargo serde 1.0 x.");
  // U+0085 NEXT LINE, U+00A0 NO-BREAK SPACE and U+3000 IDEOGRAPHIC SPACE are white space too.
  EXPECT_EQ(global_with("s", {" \t npm\n", "\xC2\x85" "a b\xC2\xA0", "\xE3\x80\x80"}, {D::term("x")}).to_scip_string(),
            "s npm a b . x.");
  // U+200B ZERO WIDTH SPACE is not white space.
  EXPECT_EQ(global_with("s", {"\xE2\x80\x8B", "", ""}, {D::term("x")}).to_scip_string(), "s \xE2\x80\x8B . . x.");
  // With no descriptors, the text is the header alone, ending in its fourth space.
  EXPECT_EQ(SymbolId::from_repr(GlobalRepr{"vornik", {}, "rust", {}}).to_scip_string(), "vornik . . . ");
}

class ScipRoundTrip : public testing::TestWithParam<SymbolId> {};

// Printing and then parsing must succeed and give the identifier without lang and file. Printing
// the parsed value must give the same text again.
TEST_P(ScipRoundTrip, ParsesBackToAnEqualIdentifier) {
  const SymbolId& id = GetParam();
  const std::string text = id.to_scip_string();
  auto parsed = SymbolId::from_scip_string(text);
  ASSERT_TRUE(parsed) << text << ": " << to_text(parsed.error());
  EXPECT_EQ(*parsed, without_lang_or_file(id)) << text;
  EXPECT_EQ(parsed->to_scip_string(), text);
}

// One descriptor of each of the eight kinds, all with the same name, so every name is tried under
// every suffix.
std::vector<Descriptor> every_kind_named(const std::string& name) {
  return {D::namespace_(name), D::type(name),      D::term(name), D::method(name, disambiguator("x1")),
          D::type_parameter(name), D::parameter(name), D::meta(name), D::macro(name)};
}

// The names cover the empty text, lone and embedded backticks, spaces, the suffix characters,
// suffix-shaped fragments, control characters and multi-byte UTF-8. Each name goes into a full
// rust path, into a parameter with an empty lang, and into a python type parameter.
std::vector<SymbolId> round_trip_cases() {
  std::vector<SymbolId> cases;
  for (std::string name : {"a", "", "`", "``", "a b", "a`b", "x/", "x#", "x.", "x:", "x!", "(x)", "[x]", "f().", ")",
                           "]", "\n\t", "\xC3\xA9", "\xE2\x84\xAA", "\xF0\x9F\x98\x80", "a-b+c$_"}) {
    cases.push_back(SymbolId::global("rust", every_kind_named(name)));
    cases.push_back(SymbolId::global("", {D::parameter(name)}));
    cases.push_back(SymbolId::global("python", {D::type_parameter(name)}));
  }
  cases.push_back(SymbolId::global("rust", {D::method("f"), D::method("g", disambiguator("_+-$aZ9"))}));
  cases.push_back(global_with("scip-python", {"pip", "requests", "2.31"}, {D::namespace_("api"), D::term("get")}));
  cases.push_back(global_with("s", {"a\xC2\xA0" "b", "c", "v"}, {D::term("x")}));  // inner non-space white space
  cases.push_back(global_with("\xC3\xA9", {}, {D::term("x")}));                        // non-ASCII scheme
  cases.push_back(global_with(".", {}, {D::term("x")}));                               // the scheme is never dotted
  // Local ids with spaces, backticks, suffixes, a lone space, the "local " prefix itself or
  // non-ASCII text all come back unchanged.
  for (std::string id : {"x", "a b", "`q`", "x/", " ", "local ", "\xC3\xA9"}) cases.push_back(SymbolId::local("f.rs", id));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScipRoundTrip, testing::ValuesIn(round_trip_cases()));

// Each identifier here prints without trouble, but its text either fails to parse or parses to a
// different value.
TEST(ScipRoundTrip, IdentifiersThatDoNotComeBack) {
  // No descriptors: the header and a trailing space.
  EXPECT_EQ(SymbolId::from_scip_string(SymbolId::global("rust", {}).to_scip_string()).error(),
            SymbolParseError::MalformedHeader);
  // An empty scheme prints a leading space.
  EXPECT_EQ(SymbolId::from_scip_string(global_with("", {}, {D::term("x")}).to_scip_string()).error(),
            SymbolParseError::MalformedHeader);
  // A "." package field reads back empty, surrounding white space is lost.
  auto dotted = SymbolId::from_scip_string(global_with("s", {".", " a ", ""}, {D::term("x")}).to_scip_string());
  ASSERT_TRUE(dotted);
  EXPECT_EQ(*dotted, SymbolId::from_repr(GlobalRepr{"s", {"", "a", ""}, "", {D::term("x")}}));
  // An inner space shifts the header parts: the rest of the field lands in the descriptor text.
  EXPECT_EQ(SymbolId::from_scip_string(global_with("s", {"a b", "c", "d"}, {D::term("x")}).to_scip_string()).error(),
            SymbolParseError::UnknownSuffix);
  // A scheme "local" reads back as a local identifier.
  auto local = SymbolId::from_scip_string(global_with("local", {}, {D::term("x")}).to_scip_string());
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->is_local());
  // Everything after "local " becomes the id, so the dotted package and the descriptor end up in
  // it as plain text.
  EXPECT_EQ(local->as_local()->id, ". . . x.");
  // An empty local id prints "local " alone.
  EXPECT_EQ(SymbolId::from_scip_string(SymbolId::local("f", "").to_scip_string()).error(),
            SymbolParseError::ExpectedIdentifier);
}

// Three dots parse as the empty Package, and the lang comes back empty.
TEST(ScipParse, AllDotHeaderIsTheEmptyPackage) {
  auto parsed = SymbolId::from_scip_string("vornik . . . a/f().");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, SymbolId::from_repr(GlobalRepr{"vornik", {}, "", {D::namespace_("a"), D::method("f")}}));
  auto spaced = SymbolId::from_scip_string("s m n v `a b`/c d.");
  ASSERT_FALSE(spaced);  // descriptor text may hold spaces only inside backticks
  EXPECT_EQ(spaced.error(), SymbolParseError::UnknownSuffix);
}

// An input that must fail to parse, together with the error it must report.
struct ErrorCase {
  std::string name;
  std::string input;
  SymbolParseError error;
};

class ScipParseError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ScipParseError, IsReported) {
  const ErrorCase& c = GetParam();
  auto parsed = SymbolId::from_scip_string(c.input);
  // GoogleTest evaluates the streamed message only when the assertion fails, so parsed is
  // dereferenced only when it wrongly holds a value.
  ASSERT_FALSE(parsed) << parsed->debug_text();
  EXPECT_EQ(parsed.error(), c.error);
}

// The header of a vornik identifier with an empty package. after_header appends descriptor text to
// it, so those cases exercise descriptor parsing alone.
constexpr std::string_view kHeader = "vornik . . . ";
ErrorCase after_header(std::string name, std::string descriptors, SymbolParseError error) {
  return {std::move(name), std::string(kHeader) + descriptors, error};
}

// Header cases cover a missing, extra or leading space and too few parts. After the header, a
// missing, unknown or unclosed suffix gives UnknownSuffix. An empty parameter, a leading suffix,
// an unquoted non-ASCII name or a space where a name should start gives ExpectedIdentifier. A
// backtick that never closes gives UnterminatedBacktick, and a disambiguator with a space is
// rejected even without the final dot. The last case shows that good steps before an error do not
// save the parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScipParseError,
    testing::Values(
        ErrorCase{"empty", "", SymbolParseError::Empty},
        ErrorCase{"local_without_id", "local ", SymbolParseError::ExpectedIdentifier},
        ErrorCase{"local_without_space", "local", SymbolParseError::MalformedHeader},
        ErrorCase{"no_space", "vornik", SymbolParseError::MalformedHeader},
        ErrorCase{"three_spaces", "vornik . . a/", SymbolParseError::MalformedHeader},
        ErrorCase{"nothing_after_fourth_space", "vornik . . . ", SymbolParseError::MalformedHeader},
        ErrorCase{"leading_space", " vornik . . . a/", SymbolParseError::MalformedHeader},
        ErrorCase{"double_space", "vornik .  . . a/", SymbolParseError::MalformedHeader},
        after_header("bare_name", "foo", SymbolParseError::UnknownSuffix),
        after_header("unknown_suffix", "foo?", SymbolParseError::UnknownSuffix),
        after_header("method_without_dot", "f()", SymbolParseError::UnknownSuffix),
        after_header("method_with_other_end", "f()#", SymbolParseError::UnknownSuffix),
        after_header("method_unclosed", "f(abc", SymbolParseError::UnknownSuffix),
        after_header("parameter_unclosed", "(x", SymbolParseError::UnknownSuffix),
        after_header("parameter_wrong_close", "(x]", SymbolParseError::UnknownSuffix),
        after_header("type_parameter_unclosed", "[x", SymbolParseError::UnknownSuffix),
        after_header("parameter_without_name", "()", SymbolParseError::ExpectedIdentifier),
        after_header("disambiguator_with_space", "f(a b).", SymbolParseError::InvalidDisambiguator),
        after_header("disambiguator_with_space_no_dot", "f(a b)", SymbolParseError::InvalidDisambiguator),
        after_header("backtick_alone", "`", SymbolParseError::UnterminatedBacktick),
        after_header("backtick_unclosed", "`abc", SymbolParseError::UnterminatedBacktick),
        after_header("ends_after_doubled_backtick", "`a``", SymbolParseError::UnterminatedBacktick),
        after_header("parameter_backtick_unclosed", "(`x", SymbolParseError::UnterminatedBacktick),
        after_header("space_between_descriptors", "a/ b/", SymbolParseError::ExpectedIdentifier),
        after_header("space_after_last_descriptor", "a/ ", SymbolParseError::ExpectedIdentifier),
        after_header("starts_with_suffix", "/a", SymbolParseError::ExpectedIdentifier),
        after_header("non_ascii_bare_name", "\xC3\xA9/", SymbolParseError::ExpectedIdentifier),
        after_header("error_after_good_steps", "a/b#c", SymbolParseError::UnknownSuffix)),
    [](const auto& info) { return info.param.name; });

// to_text gives a fixed message for each error kind.
TEST(ScipParseError, Texts) {
  const std::vector<std::pair<SymbolParseError, std::string_view>> texts = {
      {SymbolParseError::Empty, "empty symbol string"},
      {SymbolParseError::MalformedHeader, "malformed symbol header: not enough tokens"},
      {SymbolParseError::UnterminatedBacktick, "unterminated backtick-quoted identifier"},
      {SymbolParseError::ExpectedIdentifier, "expected an identifier"},
      {SymbolParseError::UnknownSuffix, "unknown or missing descriptor suffix"},
      {SymbolParseError::InvalidDisambiguator, "invalid method disambiguator"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(to_text(error), text);
}

// parse_ident returns the name and the unread rest. A backticked name comes back unquoted, with a
// doubled backtick read as one. A bare name stops before the dot. parse_descriptor reads one name
// and its suffix, and returns the rest after the suffix.
TEST(ScipParse, NamesAndRests) {
  auto empty = parse_ident("``/");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->first, "");
  EXPECT_EQ(empty->second, "/");
  auto one_backtick = parse_ident("````");
  ASSERT_TRUE(one_backtick);
  EXPECT_EQ(one_backtick->first, "`");
  EXPECT_EQ(one_backtick->second, "");
  auto bare = parse_ident("ab-c.d");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->first, "ab-c");
  EXPECT_EQ(bare->second, ".d");

  auto step = parse_descriptor("run(x).rest");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->first, D::method("run", disambiguator("x")));
  EXPECT_EQ(step->second, "rest");
}

TEST(ScipParse, LocalIdIsTakenUnchanged) {
  // Everything after "local " is the id, including backticks and the trailing space, and the file
  // is empty.
  auto parsed = SymbolId::from_scip_string("local a `b` c/ ");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, SymbolId::local("", "a `b` c/ "));
  // "local" followed by something other than a space is a global header.
  auto global = SymbolId::from_scip_string("locals . . . x.");
  ASSERT_TRUE(global);
  EXPECT_EQ(global->as_global()->scheme, "locals");
}

}  // namespace
}  // namespace vornik::symbol
