// The wire record: lossless round trips and every conversion error with its text.
#include <gtest/gtest.h>

#include "symbol/id.hpp"
#include "symbol/print.hpp"

namespace vornik::symbol {
namespace {

using D = Descriptor;
using Kind = SymbolIdWireError::Kind;

// Each id must write version 1, its SCIP string, a lang only when global and a file only when
// local, and read back equal; the cases include an empty lang, a backtick name, an empty parameter
// and an empty file.
TEST(SymbolIdWire, RoundTripKeepsLanguageAndFile) {
  const std::vector<SymbolId> ids = {
      SymbolId::global("rust", {D::namespace_("app"), D::method("run")}),
      SymbolId::global("", {D::term("a b")}),  // an empty lang is written present and empty
      SymbolId::global("svelte", {D::type("`"), D::parameter("")}),
      SymbolId::local("src/lib.rs", "x y"),
      SymbolId::local("", "1"),
  };
  for (const SymbolId& id : ids) {
    const SymbolIdWire wire = id.to_wire();
    EXPECT_EQ(wire.version, 1u);
    EXPECT_EQ(wire.scip, id.to_scip_string());
    EXPECT_EQ(wire.lang.has_value(), id.is_global());
    EXPECT_EQ(wire.file.has_value(), id.is_local());
    auto back = SymbolId::try_from_wire(wire);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, id);
  }
  // Worked pair: the global rust term f writes "vornik . . . f." with lang "rust" and no file, and
  // the local v in a.py writes "local v" with file "a.py" and no lang.
  EXPECT_EQ(SymbolId::global("rust", {D::term("f")}).to_wire(),
            (SymbolIdWire{1, "vornik . . . f.", "rust", std::nullopt}));
  EXPECT_EQ(SymbolId::local("a.py", "v").to_wire(), (SymbolIdWire{1, "local v", std::nullopt, "a.py"}));
}

// One refusal: name becomes the test's name through the lambda given to the instantiation, wire is
// the input, and error and text are what try_from_wire must give.
struct WireErrorCase {
  std::string name;
  SymbolIdWire wire;
  SymbolIdWireError error;
  std::string text;
};

class SymbolIdWireRefusal : public testing::TestWithParam<WireErrorCase> {};

TEST_P(SymbolIdWireRefusal, GivesTheErrorAndItsText) {
  const WireErrorCase& c = GetParam();
  auto id = SymbolId::try_from_wire(c.wire);
  // The streamed message is built only when the assertion fails, that is when id holds a value, so
  // calling debug_text through it then is sound.
  ASSERT_FALSE(id) << id->debug_text();
  EXPECT_EQ(id.error(), c.error);
  EXPECT_EQ(id.error().text(), c.text);
}

// kGlobal is a well-formed global string, so the cases using it fail only on version or on which
// of lang and file are present.
constexpr auto kNone = std::nullopt;
const std::string kGlobal = "vornik . . . a/f().";
const std::string kGlobalText = "global SymbolId wire requires lang and forbids file";
const std::string kLocalText = "local SymbolId wire requires file and forbids lang";

// The version is checked first: version 2 with an empty SCIP string gives UnsupportedVersion, not
// InvalidScip. Presence checks run both ways: a global with lang and file is refused as firmly as
// one with neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolIdWireRefusal,
    testing::Values(
        WireErrorCase{"version_checked_before_scip", {2, "", kNone, kNone}, {Kind::UnsupportedVersion, 2},
                      "unsupported SymbolId wire version 2"},
        WireErrorCase{"version_zero", {0, kGlobal, "rust", kNone}, {Kind::UnsupportedVersion, 0},
                      "unsupported SymbolId wire version 0"},
        WireErrorCase{"version_max", {4294967295u, kGlobal, "rust", kNone}, {Kind::UnsupportedVersion, 4294967295u},
                      "unsupported SymbolId wire version 4294967295"},
        WireErrorCase{"empty_scip", {1, "", "rust", kNone}, {Kind::InvalidScip, 0, SymbolParseError::Empty},
                      "invalid SCIP symbol: empty symbol string"},
        WireErrorCase{"bad_header", {1, "vornik", "rust", kNone},
                      {Kind::InvalidScip, 0, SymbolParseError::MalformedHeader},
                      "invalid SCIP symbol: malformed symbol header: not enough tokens"},
        WireErrorCase{"bad_descriptor", {1, "vornik . . . f(a b).", "rust", kNone},
                      {Kind::InvalidScip, 0, SymbolParseError::InvalidDisambiguator},
                      "invalid SCIP symbol: invalid method disambiguator"},
        WireErrorCase{"global_with_file", {1, kGlobal, "rust", "a.rs"}, {Kind::InvalidGlobalWire}, kGlobalText},
        WireErrorCase{"global_with_only_file", {1, kGlobal, kNone, "a.rs"}, {Kind::InvalidGlobalWire}, kGlobalText},
        WireErrorCase{"global_without_lang", {1, kGlobal, kNone, kNone}, {Kind::InvalidGlobalWire}, kGlobalText},
        WireErrorCase{"local_with_lang", {1, "local x", "rust", "a.rs"}, {Kind::InvalidLocalWire}, kLocalText},
        WireErrorCase{"local_with_only_lang", {1, "local x", "rust", kNone}, {Kind::InvalidLocalWire}, kLocalText},
        WireErrorCase{"local_without_file", {1, "local x", kNone, kNone}, {Kind::InvalidLocalWire}, kLocalText}),
    [](const auto& info) { return info.param.name; });

// to_wire does not validate: a global with no descriptors writes "vornik . . . ", which
// try_from_wire refuses as a malformed header, so not every id survives a round trip.
TEST(SymbolIdWire, UnreadableDisplayStringsAreWrittenWithoutComplaint) {
  const SymbolId no_descriptors = SymbolId::global("rust", {});
  const SymbolIdWire wire = no_descriptors.to_wire();
  EXPECT_EQ(wire.scip, "vornik . . . ");
  auto back = SymbolId::try_from_wire(wire);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().text(), "invalid SCIP symbol: malformed symbol header: not enough tokens");
}

}  // namespace
}  // namespace vornik::symbol
