/*
 * Checks how the support helpers turn nodes and names into references and bindings and place each
 * in a scope and on a line. Appending skips empty names, and bindings fall back to scope 0 when no
 * scope contains them. The indexed scope lookup is held to the linear rule, both on fixed cases
 * and on random ones.
 */
#include <random>

#include <gtest/gtest.h>

#include "extract/line_index.hpp"
#include "extract/support.hpp"
#include "fixture.hpp"

namespace vornik::extract {

using graph::Binding;
using graph::BindingKind;
using graph::Occurrence;
using graph::RefRole;
using graph::Reference;
using graph::Scope;
using graph::Symbol;
using graph::TypeRefContext;

namespace {

using testing::first_of_kind;
using testing::Parsed;

// A Block scope over the half-open bytes [start, end), a child of parent when one is given.
Scope scope(std::uint64_t start, std::uint64_t end, std::optional<std::uint64_t> parent = std::nullopt) {
  return Scope{parent, {start, end}, graph::ScopeKind::Block};
}

TEST(PushRef, AppendsEveryNonEmptyName) {
  Parsed parsed(tree_sitter_python(), "x = 1\nfoo\n");
  TSNode foo = first_of_kind(ts_node_named_child(parsed.root(), 1), "identifier");
  std::vector<Reference> refs;
  push_ref(refs, "", foo, "m.py", RefRole::Read);
  push_type_ref(refs, "", foo, "m.py", TypeRefContext::Field);
  push_import_ref(refs, "", foo, "m.py", "m", "a");
  EXPECT_TRUE(refs.empty());

  push_ref(refs, "fo", foo, "m.py", RefRole::Read);  // no length rule here
  push_type_ref(refs, "T", foo, "m.py", TypeRefContext::ReturnType);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].occ, (Occurrence{"m.py", 2, 0, 6}));
  EXPECT_EQ(refs[0].role, RefRole::Read);
  EXPECT_EQ(refs[0].type_ref_ctx, std::nullopt);
  EXPECT_EQ(refs[1].role, RefRole::TypeRef);
  EXPECT_EQ(refs[1].type_ref_ctx, TypeRefContext::ReturnType);
}

TEST(PushImportRef, KeepsAnEmptySourceModuleAndDropsAnEmptyFromPath) {
  Parsed parsed(tree_sitter_python(), "import os\n");
  TSNode name = first_of_kind(parsed.root(), "dotted_name");
  std::vector<Reference> refs;
  // The two strings after the path are the source module and the from path. An empty module is
  // kept as empty text, while an empty from path becomes no value.
  push_import_ref(refs, "os", name, "m.py", "", "");
  push_import_ref(refs, "path", name, "m.py", "m", "os.path");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].source_module, "");
  EXPECT_EQ(refs[0].from_path, std::nullopt);
  EXPECT_EQ(refs[1].from_path, "os.path");

  const std::vector<Scope> none;
  // With no scopes, every binding falls back to scope 0. intro is the name's start byte, which is
  // 7 in import os.
  std::vector<Binding> bindings = import_bindings(refs, none);
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].scope, 0u);  // no scope contains it: scope 0
  EXPECT_EQ(bindings[0].target, graph::BindingTarget::import(""));
  EXPECT_EQ(bindings[0].intro, 7u);
  EXPECT_EQ(bindings[0].kind, BindingKind::Import);
  EXPECT_EQ(bindings[1].target, graph::BindingTarget::import("os.path"));
}

TEST(DefinitionBindings, AreAllInTheModuleScope) {
  // The binding goes to scope 0, with intro at the span's start (4), the symbol's id as target,
  // and no type.
  Symbol method = module_symbol(Language::Python, std::vector<std::string>{"m"}, "m.py", 10);
  method.name = "run";
  method.span = {4, 9};
  std::vector<Binding> bindings = definition_bindings(std::vector<Symbol>{method});
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0], (Binding{0, "run", 4, BindingKind::Definition, graph::BindingTarget::definition(method.id),
                                  std::nullopt}));
}

struct InnermostCase {
  std::string name;
  std::vector<Scope> scopes;
  std::uint64_t offset;
  std::optional<std::uint64_t> expected;
};
class InnermostScope : public ::testing::TestWithParam<InnermostCase> {};
// Among the scopes that contain the offset, the shortest wins, and of equal lengths the later
// index, whatever order they are listed in. For example, [1,4) and [2,5) are both three bytes and
// both contain 3, so index 2 wins.
TEST_P(InnermostScope, PicksTheSmallestThenTheLater) {
  const InnermostCase& c = GetParam();
  EXPECT_EQ(innermost_scope(c.offset, c.scopes), c.expected);
  EXPECT_EQ(ScopeIndex(c.scopes).innermost(c.offset), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, InnermostScope,
    ::testing::Values(InnermostCase{"end_is_outside", {scope(0, 10), scope(2, 5)}, 5, 0},
                      InnermostCase{"start_is_inside", {scope(0, 10), scope(2, 5)}, 2, 1},
                      InnermostCase{"equal_spans_later_wins", {scope(0, 10), scope(2, 5), scope(2, 5)}, 3, 2},
                      InnermostCase{"equal_size_later_wins", {scope(0, 10, {}), scope(1, 4), scope(2, 5)}, 3, 2},
                      InnermostCase{"inner_listed_first", {scope(2, 5), scope(0, 10)}, 3, 0},
                      InnermostCase{"empty_contains_nothing", {scope(0, 10), scope(3, 3)}, 3, 0},
                      InnermostCase{"reversed_contains_nothing", {scope(5, 2)}, 3, std::nullopt},
                      InnermostCase{"no_scopes", {}, 0, std::nullopt},
                      InnermostCase{"past_every_scope", {scope(0, 10)}, 10, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ScopeIndex, AgreesWithTheLinearRuleOnRandomScopes) {
  // Seed 7 keeps the rounds repeatable. About one scope in six gets an end at or just below its
  // start; when start is the smaller, the unsigned end wraps to a huge value.
  std::mt19937_64 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<Scope> scopes;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      const std::uint64_t start = random() % 40;
      const std::uint64_t end = random() % 6 == 0 ? start - random() % 3 : start + random() % 25;
      scopes.push_back(scope(start, end));
    }
    const ScopeIndex index(scopes);
    // Unwrapped ends reach at most 39 + 24 = 63, so offsets up to 69 also test positions past
    // every scope.
    for (std::uint64_t offset = 0; offset < 70; ++offset) {
      ASSERT_EQ(index.innermost(offset), innermost_scope(offset, scopes)) << "round " << round << " offset " << offset;
    }
    // The lookup that starts from the last piece: offsets mostly ascending, some far on, some back.
    std::size_t piece = 0;
    // One piece variable is passed to every lookup in the round. Offsets mostly rise by 0 to 5,
    // but one step in eight jumps anywhere below 70, so lookups also move backward.
    std::uint64_t offset = 0;
    for (int step = 0; step < 60; ++step) {
      offset = random() % 8 == 0 ? random() % 70 : offset + random() % 6;
      ASSERT_EQ(index.innermost(offset, piece), innermost_scope(offset, scopes)) << "round " << round << " offset " << offset;
    }
  }
}

TEST(AttachReferenceScopes, ReplacesEveryScope) {
  Parsed parsed(tree_sitter_python(), "abc\ndef\n");
  std::vector<Reference> refs;
  push_ref(refs, "abc", first_of_kind(parsed.root(), "identifier"), "m.py", RefRole::Read);
  // A stale scope is overwritten. With no scopes it becomes none; with [0,8) and [0,3), the name
  // at byte 0 takes the smaller one, index 1.
  refs[0].scope = 9;
  attach_reference_scopes(refs, std::vector<Scope>{});
  EXPECT_EQ(refs[0].scope, std::nullopt);
  attach_reference_scopes(refs, std::vector<Scope>{scope(0, 8), scope(0, 3)});
  EXPECT_EQ(refs[0].scope, 1u);
}

// An empty name (what a MISSING name node reads as) binds nothing.
TEST(PushTypedBinding, FallsBackToScopeZeroAndSkipsEmptyNames) {
  // a at byte 5 lies in both scopes and takes the inner one, 1. b at byte 20 lies in none and
  // falls back to scope 0.
  std::vector<Scope> scopes{scope(0, 10), scope(4, 8, 0)};
  const ScopeIndex index(scopes);
  std::vector<Binding> bindings;
  push_typed_binding(bindings, "a", 5, BindingKind::Param, index, "int");
  push_typed_binding(bindings, "b", 20, BindingKind::Local, index, std::nullopt);
  push_typed_binding(bindings, "", 6, BindingKind::Local, index, std::nullopt);
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0], (Binding{1, "a", 5, BindingKind::Param, graph::BindingTarget::local(), "int"}));
  EXPECT_EQ(bindings[1].scope, 0u);
  EXPECT_EQ(bindings[1].name, "b");
}

TEST(LineIndex, CountsLineFeedsBeforeTheByte) {
  const LineIndex lines("ab\ncd\n\nx");
  EXPECT_EQ(lines.line_of(0), 1u);
  EXPECT_EQ(lines.column_of(1), 1u);
  EXPECT_EQ(lines.line_of(2), 1u);  // the line feed itself
  EXPECT_EQ(lines.line_of(3), 2u);
  EXPECT_EQ(lines.column_of(4), 1u);
  EXPECT_EQ(lines.line_of(6), 3u);
  EXPECT_EQ(lines.line_of(7), 4u);
  EXPECT_EQ(lines.column_of(7), 0u);
}

}  // namespace
}  // namespace vornik::extract
