// Python imports: the Import and ModuleRef references of each statement form, and their bindings.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::RefRole;

struct ImportCase {
  std::string name, source;
  std::vector<std::string> modules;  // ModuleRef "name@byte"
  std::vector<std::string> imports;  // Import "name@byte from=..."
};
class PythonImports : public ::testing::TestWithParam<ImportCase> {};

// The ModuleRef and Import rows are compared in order; then every Import is checked for the same
// `source_module` string, with no imported name and no re-export flag.
TEST_P(PythonImports, GiveModuleAndImportReferences) {
  const ImportCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source);
  EXPECT_EQ(refs_of(facts, RefRole::ModuleRef), c.modules);
  EXPECT_EQ(refs_of(facts, RefRole::Import), c.imports);
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != RefRole::Import) continue;
    EXPECT_EQ(ref.source_module, "vornik . . . pkg/mod/");
    EXPECT_FALSE(ref.imported_name);
    EXPECT_FALSE(ref.is_reexport);
  }
}

// Only leading path segments give ModuleRefs, and only for unaliased `import` forms and absolute
// `from` forms. Relative imports and the aliased `import` give none, a wildcard gives ModuleRefs
// but no Import, and `__future__` gives nothing. An import nested in a function and an `if` still
// counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonImports,
    ::testing::Values(
        ImportCase{"plain", "import os\n", {}, {"os@7 from=os"}},
        // The last segment is the import, positioned at the start of the whole path.
        ImportCase{"dotted", "import a.b.c\n", {"a@7", "b@9"}, {"c@7 from=a.b.c"}},
        ImportCase{"aliased", "import a.b.c as x\n", {}, {"c@7 from=a.b.c"}},
        ImportCase{"several", "import os, a.b\n", {"a@11"}, {"os@7 from=os", "b@11 from=a.b"}},
        ImportCase{"from", "from a.b import x, y\n", {"a@5", "b@7"}, {"x@16 from=a.b", "y@19 from=a.b"}},
        ImportCase{"from_aliased", "from a.b import x as z\n", {"a@5", "b@7"}, {"x@16 from=a.b"}},
        ImportCase{"from_parenthesised", "from m import (one,\n    two)\n", {"m@5"},
                   {"one@15 from=m", "two@24 from=m"}},
        ImportCase{"relative", "from .m import x\n", {}, {"x@15 from=.m"}},
        ImportCase{"relative_dots_only", "from .. import x\n", {}, {"x@15 from=.."}},
        ImportCase{"wildcard", "from a.b import *\n", {"a@5", "b@7"}, {}},
        ImportCase{"future", "from __future__ import annotations\n", {}, {}},
        ImportCase{"nested", "def f():\n    if x:\n        import json\n", {}, {"json@34 from=json"}}),
    [](const auto& info) { return info.param.name; });

TEST(PythonImports, BindInTheirScope) {
  constexpr std::string_view source = "import os\nfrom . import sibling\ndef f():\n    from a import b as c\n";
  const graph::FileFacts facts = extract(source);
  std::vector<std::string> bindings;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != graph::BindingKind::Import) continue;
    EXPECT_EQ(binding.target.kind, graph::BindingTarget::Kind::Import);
    // Each row is the name, its intro byte, its scope index and its import path target; scope 0 is
    // the module and scope 1 is `f`.
    bindings.push_back(binding.name + "@" + std::to_string(binding.intro) + " scope=" + std::to_string(binding.scope) +
                       " target=" + binding.target.import_path);
  }
  // The alias is not bound: the imported name is.
  const std::vector<std::string> expected = {"os@7 scope=0 target=os", "sibling@24 scope=0 target=.",
                                             "b@59 scope=1 target=a"};
  EXPECT_EQ(bindings, expected);
}

}  // namespace
}  // namespace vornik::extract::testing
