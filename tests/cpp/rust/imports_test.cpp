// Rust module declarations and use declarations: ModuleRef and Import references.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::RefRole;

// Module paths and imports only, as "Role name ..." with the byte left out when `with_bytes` is off.
std::vector<std::string> import_refs(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != RefRole::Import && ref.role != RefRole::ModuleRef) continue;
    std::string text = describe(ref);
    // describe writes the name then @byte; this erases from the @ up to the next space, or to the
    // end when none follows because erase clamps its count, so "c@9 from=a::b" becomes "c
    // from=a::b".
    text.erase(text.find('@'), text.find_first_of(' ', text.find('@')) - text.find('@'));
    out.push_back(std::string(graph::name_of(ref.role)) + " " + text);
  }
  return out;
}

// The file path is part of each case because crate:: paths add a ModuleRef that depends on whether
// the file is lib.rs or a mod.rs.
struct UseCase {
  std::string name;
  std::string source;
  std::string path;
  std::vector<std::string> expected;
};
class RustUses : public ::testing::TestWithParam<UseCase> {};

TEST_P(RustUses, GiveModuleRefsAndImports) {
  EXPECT_EQ(import_refs(extract(GetParam().source, GetParam().path)), GetParam().expected);
}

// Segments of a path written straight before the last name become ModuleRefs, but a path that
// prefixes a list gives none and self, super, crate and a leading :: are never ModuleRefs;
// wildcards, self in a list and extern crate give nothing, only a plain pub marks pub, and mod
// items come before imports.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustUses,
    ::testing::Values(
        UseCase{"single", "use foo;", "src/a.rs", {"Import foo"}},
        UseCase{"path", "use a::b::c;", "src/a.rs", {"ModuleRef a", "ModuleRef b", "Import c from=a::b"}},
        UseCase{"list", "use std::collections::{HashMap, HashSet};", "src/a.rs",
                {"Import HashMap from=std::collections", "Import HashSet from=std::collections"}},
        UseCase{"prefix_not_joined", "use a::{b::c, d};", "src/a.rs",
                {"ModuleRef b", "Import c from=b", "Import d from=a"}},
        UseCase{"alias", "use a::b as c;", "src/a.rs", {"ModuleRef a", "Import c from=a as=b"}},
        UseCase{"alias_in_list", "use a::{b as e, f::{g}};", "src/a.rs", {"Import e from=a as=b", "Import g from=f"}},
        UseCase{"self_in_list", "use a::{self, b};", "src/a.rs", {"Import b from=a"}},
        UseCase{"wildcard", "use a::*;", "src/a.rs", {}},
        UseCase{"super", "use super::x;", "src/a.rs", {"Import x from=super"}},
        UseCase{"crate_in_lib", "pub use crate::x::Y;", "src/lib.rs",
                {"ModuleRef lib", "ModuleRef x", "Import Y from=crate::x pub"}},
        UseCase{"crate_in_mod", "use crate::x::Y;", "src/net/mod.rs", {"ModuleRef net", "ModuleRef x", "Import Y from=crate::x"}},
        UseCase{"crate_elsewhere", "pub use crate::x::Y;", "src/util.rs", {"ModuleRef x", "Import Y from=crate::x pub"}},
        UseCase{"restricted_pub", "pub(crate) use x::y;", "src/a.rs", {"ModuleRef x", "Import y from=x"}},
        UseCase{"pub_list_alias", "pub use m::{a as b, c};", "src/a.rs", {"Import b from=m as=a pub", "Import c from=m pub"}},
        UseCase{"self_and_super_segments", "use self::super::Self::x::y;", "src/a.rs", {"ModuleRef x", "Import y from=self::super::Self::x"}},
        UseCase{"global_path", "use ::abs::q;", "src/a.rs", {"ModuleRef abs", "Import q from=::abs"}},
        UseCase{"inside_function", "fn f() { use a::b; }", "src/a.rs", {"ModuleRef a", "Import b from=a"}},
        UseCase{"mod_items", "mod foo;\nmod bar { mod baz {} fn f() { mod q {} } }", "src/a.rs",
                {"ModuleRef foo", "ModuleRef bar", "ModuleRef baz", "ModuleRef q"}},
        UseCase{"mods_before_imports", "use x::y;\nmod m;", "src/a.rs", {"ModuleRef m", "ModuleRef x", "Import y from=x"}},
        UseCase{"extern_crate", "extern crate serde;", "src/a.rs", {}}),
    [](const auto& info) { return info.param.name; });

// Imports carry the file's module as their source module and ModuleRefs carry none; each import
// also binds its name, or its alias, in the scope it is written in, 0 for the file and 1 for f.
TEST(RustUses, ImportsCarryTheModuleAndBindInTheirScope) {
  constexpr std::string_view kSource = "use a::b;\nfn f() {\n  use c::d as e;\n}\n";
  const graph::FileFacts facts = extract(kSource, "src/net/tcp.rs");
  const std::vector<std::string> expected = {
      at(kSource, "a", "a::b"), at(kSource, "b", "b;", 0, " from=a"), at(kSource, "c", "c::d"),
      at(kSource, "e", "d as", 0, " from=c as=d")};
  // Rows here keep their bytes, unlike import_refs, so each reference is checked at its offset.
  std::vector<std::string> found;
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != RefRole::Import && ref.role != RefRole::ModuleRef) continue;
    found.push_back(describe(ref));
    if (ref.role == RefRole::Import) {
      // src/net/tcp.rs gives the module net/tcp/, with src dropped and the extension removed.
      EXPECT_EQ(ref.source_module, "vornik . . . net/tcp/");
    } else {
      EXPECT_FALSE(ref.source_module);
    }
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(bindings_of(facts, {graph::BindingKind::Import}),
            (std::vector<std::string>{at(kSource, "Import b", "b;", 0, " s0"), at(kSource, "Import e", "d as", 0, " s1")}));
  // Import bindings target the from-path.
  EXPECT_EQ(facts.bindings.back().target, graph::BindingTarget::import("c"));
}

TEST(RustUses, SourceModuleIsPresentForAFileNamedOnlyByItsExtension) {
  // A file named ".rs" has no namespaces; its module is named ".rs".
  const graph::FileFacts facts = extract("use x;", ".rs");
  // use x; yields one Import and no ModuleRef, since the path has no segment before the name.
  ASSERT_EQ(facts.references.size(), 1u);
  // Nothing else is declared, so the last symbol is the file's module and its id gives the source
  // module.
  EXPECT_EQ(facts.references[0].source_module, std::optional<std::string>(facts.symbols.back().id.to_scip_string()));
  // A single-segment use has no from-path, so the import binding's target is built from an empty
  // path.
  EXPECT_FALSE(facts.references[0].from_path);
  EXPECT_EQ(facts.bindings.back().target, graph::BindingTarget::import(""));
}

}  // namespace
}  // namespace vornik::extract::rust_testing
