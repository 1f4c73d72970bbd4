/*
 * These tests run validate_file_facts_with_context on a sound fixture for "a.py" and on copies
 * spoiled one way each. Every spoiled copy must fail as MalformedFacts, with the facts' file as
 * the subject and an exact detail. Cases that spoil two things show which check runs first. Other
 * tests show the boundary values that are accepted, and that validate_structure skips the checks
 * against the context.
 */
#include <functional>

#include <gtest/gtest.h>

#include "graph/validate.hpp"

namespace vornik::graph {
namespace {

using symbol::Descriptor;

// A global id of namespace "a" and term `name`, displayed as "vornik . . . a/name." (as in the
// duplicate message).
SymbolId id_of(std::string_view lang, std::string name) {
  return SymbolId::global(lang, {Descriptor::namespace_("a"), Descriptor::term(std::move(name))});
}

// Sound facts of "a.py" (source length 100) touching every kind of record.
FileFacts sound_facts() {
  FileFacts facts;
  facts.file = "a.py";
  facts.lang = "python";
  facts.symbols = {Symbol{id_of("python", "f"), "f", SymbolKind::Function, Visibility::Public, {}, "a.py", 1, {0, 10}, ""},
                   Symbol{id_of("python", "g"), "g", SymbolKind::Function, Visibility::Public, {}, "a.py", 2, {10, 100}, ""}};
  // This reference keeps the default role, which the validator lets carry a qualifier. It sits in
  // scope 0 at byte 5.
  Reference call;
  call.name = "run";
  call.occ = {"a.py", 1, 5, 5};
  call.qualifier = "obj";
  call.scope = 0;
  // Only the import role may carry source_module, from_path, imported_name and is_reexport. The
  // field cases set these on the call to trip that rule.
  Reference import;
  import.name = "os";
  import.occ = {"a.py", 3, 0, 15};
  import.role = RefRole::Import;
  import.source_module = "a";
  import.from_path = "os";
  import.imported_name = "path";
  import.is_reexport = true;
  facts.references = {call, import};
  // Scope 0 is the root module over the whole source, and scope 1 is a function [10,20) under it.
  // Ends are exclusive: byte 20 is outside scope 1.
  facts.scopes = {Scope{std::nullopt, {0, 100}, ScopeKind::Module}, Scope{0, {10, 20}, ScopeKind::Function}};
  // The definition binding targets f, a symbol these facts own. x is introduced at 19, the last
  // byte inside scope 1's [10,20).
  facts.bindings = {Binding{0, "f", 0, BindingKind::Definition, BindingTarget::definition(id_of("python", "f")), {}},
                    Binding{1, "x", 19, BindingKind::Local, BindingTarget::local(), "int"},
                    Binding{0, "os", 15, BindingKind::Import, BindingTarget::import("os"), {}}};
  // The export targets g, which must be an owned symbol with the expected language.
  facts.ffi_exports = {FfiExport{id_of("python", "g"), FfiAbi::C, "g"}};
  return facts;
}

// The expected file, the source length and the language that the facts are checked against.
const ValidationContext kContext{"a.py", 100, Language::Python};

TEST(Validate, AcceptsSoundFactsAndEmptyFacts) {
  EXPECT_TRUE(validate_file_facts_with_context(sound_facts(), kContext));
  FileFacts empty;
  empty.file = "a.py";
  empty.lang = "python";
  EXPECT_TRUE(validate_file_facts_with_context(empty, kContext));
}

struct FaultCase {
  std::string name;
  std::function<void(FileFacts&)> spoil;
  std::string message;
};
class ValidateFaults : public ::testing::TestWithParam<FaultCase> {};
// Spoiling leaves the other records sound, so the detail names the first fault the validator
// meets.
TEST_P(ValidateFaults, ReportTheFirstFaultInCheckOrder) {
  FileFacts facts = sound_facts();
  GetParam().spoil(facts);
  Result<void> result = validate_file_facts_with_context(facts, kContext);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), VornikError::Kind::MalformedFacts);
  EXPECT_EQ(result.error().subject(), facts.file);
  EXPECT_EQ(result.error().detail(), GetParam().message);
}

// Both helpers index the fixture's reference order, so spoils depend on call staying at 0 and
// import at 1.
Reference& call(FileFacts& f) { return f.references[0]; }
Reference& import(FileFacts& f) { return f.references[1]; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateFaults,
    ::testing::Values(
        // Structure.
        FaultCase{"duplicate_identity",
                  [](FileFacts& f) {
                    // The copies land at indices 2 (g) and 3 (f). Index 2 is reported, so the
                    // first repeat in order wins.
                    f.symbols.push_back(f.symbols[1]);
                    f.symbols.push_back(f.symbols[0]);
                  },
                  "symbol 2 duplicates structural identity `vornik . . . a/g.`"},
        FaultCase{"invalid_parent", [](FileFacts& f) { f.scopes[1].parent = 2; }, "scope 1 has invalid parent 2"},
        FaultCase{"two_scope_cycle",
                  [](FileFacts& f) {
                    // Both scopes lie on the cycle, and the lower index, 0, is reported.
                    f.scopes[0].parent = 1;
                    f.scopes[1].parent = 0;
                  },
                  "scope 0 has a parent cycle"},
        FaultCase{"self_parent_after_sound_scopes",
                  [](FileFacts& f) { f.scopes.push_back(Scope{2, {0, 1}, ScopeKind::Block}); },
                  "scope 2 has a parent cycle"},
        FaultCase{"leads_into_cycle",
                  [](FileFacts& f) {
                    // Scope 1 points to 2, 2 to 3, and 3 back to 2. Scope 1 is not on the cycle,
                    // but its walk never reaches a root, so it is reported before 2 or 3.
                    f.scopes[1].parent = 2;  // scope 1 only leads into the cycle of 2 and 3
                    f.scopes.push_back(Scope{3, {0, 1}, ScopeKind::Block});
                    f.scopes.push_back(Scope{2, {0, 1}, ScopeKind::Block});
                  },
                  "scope 1 has a parent cycle"},
        FaultCase{"reference_scope_by_name", [](FileFacts& f) { call(f).scope = 7; }, "reference run has invalid scope 7"},
        FaultCase{"binding_without_scopes", [](FileFacts& f) {
                    // Resetting the reference's scope keeps the reference from failing first.
                    // Binding messages from this check name the binding, not its index.
                    f.scopes.clear();
                    f.references[0].scope.reset();
                  }, "binding f has invalid scope 0"},
        // Against the context.
        FaultCase{"facts_file", [](FileFacts& f) { f.file = "b.py"; },
                  "facts file `b.py` does not match expected file `a.py`"},
        FaultCase{"facts_language", [](FileFacts& f) { f.lang = "rust"; },
                  "facts language `rust` does not match expected language `python`"},
        FaultCase{"symbol_file", [](FileFacts& f) { f.symbols[1].file = "c.py"; }, "symbol 1 has foreign file `c.py`"},
        FaultCase{"symbol_reversed", [](FileFacts& f) { f.symbols[0].span = {5, 4}; }, "symbol 0 has reversed span"},
        FaultCase{"symbol_outside", [](FileFacts& f) { f.symbols[1].span = {10, 101}; },
                  "symbol 1 span is outside source"},
        FaultCase{"symbol_zero_line", [](FileFacts& f) { f.symbols[0].line = 0; }, "symbol 0 has zero line"},
        FaultCase{"symbol_language",
                  [](FileFacts& f) {
                    // Binding 0 targets the old id of f, so it is erased to leave the symbol's
                    // language as the only fault.
                    f.symbols[0].id = id_of("rust", "f");
                    f.bindings.erase(f.bindings.begin());
                  },
                  "symbol 0 has global identity language `rust` instead of `python`"},
        FaultCase{"symbol_local_file", [](FileFacts& f) { f.symbols[0].id = SymbolId::local("b.py", "1"); },
                  "symbol 0 has local identity file `b.py` instead of `a.py`"},
        FaultCase{"occurrence_file", [](FileFacts& f) { import(f).occ.file = "z.py"; },
                  "reference 1 has foreign occurrence file `z.py`"},
        FaultCase{"occurrence_zero_line", [](FileFacts& f) { call(f).occ.line = 0; }, "reference 0 has zero line"},
        FaultCase{"occurrence_byte", [](FileFacts& f) { import(f).occ.byte = 101; },
                  "reference 1 occurrence byte is outside source"},
        FaultCase{"source_module", [](FileFacts& f) { call(f).source_module = ""; },
                  "reference 0 has source_module outside import role"},
        FaultCase{"from_path", [](FileFacts& f) { call(f).from_path = "x"; }, "reference 0 has from_path outside import role"},
        FaultCase{"is_reexport", [](FileFacts& f) { call(f).is_reexport = true; },
                  "reference 0 has is_reexport outside import role"},
        FaultCase{"imported_name", [](FileFacts& f) { call(f).imported_name = "x"; },
                  "reference 0 has imported_name outside import role"},
        FaultCase{"qualifier_before_type_ctx",
                  [](FileFacts& f) {
                    // Two faults: a qualifier on a Write role, and a type_ref_ctx outside
                    // type-ref. The qualifier one is reported.
                    call(f).role = RefRole::Write;
                    call(f).type_ref_ctx = TypeRefContext::Other;
                  },
                  "reference 0 has qualifier outside call, type-ref, implementation, or read role"},
        FaultCase{"qualifier_on_import", [](FileFacts& f) { import(f).qualifier = "q"; },
                  "reference 1 has qualifier outside call, type-ref, implementation, or read role"},
        FaultCase{"occurrence_at_scope_end", [](FileFacts& f) {
                    // Byte 20 equals scope 1's end, and the end is exclusive.
                    call(f).scope = 1;
                    call(f).occ.byte = 20;
                  }, "reference 0 is outside scope 1"},
        FaultCase{"type_ref_ctx", [](FileFacts& f) { call(f).type_ref_ctx = TypeRefContext::Field; },
                  "reference 0 has type_ref_ctx outside type-ref role"},
        FaultCase{"scope_reversed", [](FileFacts& f) { f.scopes[1].span = {20, 10}; }, "scope 1 has reversed span"},
        FaultCase{"scope_outside_source", [](FileFacts& f) { f.scopes[0].span = {0, 101}; },
                  "scope 0 span is outside source"},
        FaultCase{"scope_outside_parent", [](FileFacts& f) {
                    // The new block [15,21) runs one byte past its parent's end of 20.
                    f.scopes.push_back(Scope{1, {15, 21}, ScopeKind::Block});
                  }, "scope 2 is outside parent scope 1"},
        FaultCase{"intro_at_scope_end", [](FileFacts& f) { f.bindings[1].intro = 20; },
                  "binding 1 intro is outside scope 1"},
        FaultCase{"kind_target_pair", [](FileFacts& f) { f.bindings[2].kind = BindingKind::Local; },
                  "binding 2 has target incompatible with its kind"},
        FaultCase{"param_with_def", [](FileFacts& f) { f.bindings[0].kind = BindingKind::Param; },
                  "binding 0 has target incompatible with its kind"},
        FaultCase{"def_identity_first",
                  [](FileFacts& f) { f.bindings[0].target = BindingTarget::definition(SymbolId::local("b.py", "1")); },
                  "binding 0 has local identity file `b.py` instead of `a.py`"},
        FaultCase{"def_not_owned", [](FileFacts& f) {
                    // No symbol named h exists in the facts.
                    f.bindings[0].target = BindingTarget::definition(id_of("python", "h"));
                  }, "binding 0 targets a non-owned definition"},
        FaultCase{"export_identity", [](FileFacts& f) { f.ffi_exports[0].symbol = id_of("c", "g"); },
                  "ffi export 0 has global identity language `c` instead of `python`"},
        FaultCase{"export_not_owned", [](FileFacts& f) { f.ffi_exports[0].symbol = id_of("python", "zz"); },
                  "ffi export 0 targets a non-owned definition"}),
    [](const auto& info) { return info.param.name; });

// A byte equal to the source length counts as inside the source. The import's scope is reset
// because byte 100 lies outside scope 0's [0,100). A child may share its parent's span exactly,
// and an empty span at 100 is allowed.
TEST(Validate, AcceptsBoundaryValues) {
  FileFacts facts = sound_facts();
  import(facts).occ.byte = 100;  // equal to the source length
  import(facts).scope.reset();
  facts.scopes.push_back(Scope{1, {10, 20}, ScopeKind::Block});  // same span as its parent
  facts.symbols[0].span = {100, 100};
  facts.bindings.erase(facts.bindings.begin());
  EXPECT_TRUE(validate_file_facts_with_context(facts, kContext));
}

// A foreign file and a zero line both fail the context checks, yet the structural checks alone
// accept them.
TEST(ValidateStructure, IgnoresTheContextChecks) {
  FileFacts facts = sound_facts();
  facts.file = "elsewhere.rs";
  facts.symbols[0].line = 0;
  EXPECT_TRUE(validate_structure(facts));
}

}  // namespace
}  // namespace vornik::graph
