// Python symbols: module-level definitions, class members, entry points, namespaces.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::EntryPoint;
using graph::FileFacts;
using graph::Symbol;

/// "Kind name Visibility id" plus " Main" / " route=<text>" per entry point.
std::string describe_symbol(const Symbol& symbol) {
  // Entry points append in list order: " Main" for a main entry, " route=" plus its route text for
  // any other kind.
  std::string text = std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                     std::string(graph::name_of(symbol.visibility)) + " " + symbol.id.to_scip_string();
  for (const EntryPoint& entry : symbol.entry_points)
    text += entry.kind == EntryPoint::Kind::Main ? " Main" : " route=" + entry.route;
  return text;
}

std::vector<std::string> describe_symbols(const FileFacts& facts) {
  std::vector<std::string> out;
  for (const Symbol& symbol : facts.symbols) out.push_back(describe_symbol(symbol));
  return out;
}

// First symbol with this name, or nullptr; for "main" that is the module-level function, which
// precedes the method in symbol order.
const Symbol* find_symbol(const FileFacts& facts, std::string_view name) {
  for (const Symbol& symbol : facts.symbols)
    if (symbol.name == name) return &symbol;
  return nullptr;
}

constexpr std::string_view kDefinitions = R"(import os
VERSION = "1.0"
_cache: dict = {}
__all__ = ["main"]
__secret = 1
_ = 0
__ = 1
a, b = 1, 2
first = second = 3
obj.attr = 4
count += 1

@app.get("/items")
@app.post("/items")
async def items(request: Request,
                limit: int = 10) -> list:
    pass

@route("/")
def main():
    pass

@app.middleware("http")
@app.get
def hooked():
    pass

class Service(Base):
    def main(self):
        pass

    @property
    def name(self) -> str:
        return self._name

    def _helper(self): pass
    def __init__(self): pass
    def __private(self): pass
    class Inner:
        def hidden(self): pass

if DEBUG:
    class Debug:
        def dump(self): pass
else:
    def fallback(): pass

def outer():
    def inner(): pass
    class Local: pass

match command:
    case "go":
        def in_match(): pass

if __name__ == "__main__":
    main()
)";

// Several statements give no symbol: `_`, `__`, the tuple targets, the attribute target and the
// augmented `count`; a chained assignment names only its first target. A route's text is the
// decorator's callee, not its path, and a decorator that is not called (`@app.get`) or a
// middleware gives none. A single underscore makes a name Internal, a leading double underscore
// Private, a dunder name stays Public. Definitions under a top-level if/else count, those under
// `match` or inside a function do not.
TEST(PythonSymbols, ModuleWalkThenClassMembersThenModule) {
  const FileFacts facts = extract(kDefinitions);
  const std::vector<std::string> expected = {
      "Const VERSION Public vornik . . . pkg/mod/VERSION.",
      "Const _cache Internal vornik . . . pkg/mod/_cache.",
      "Const __all__ Public vornik . . . pkg/mod/__all__.",
      "Const __secret Private vornik . . . pkg/mod/__secret.",
      "Const first Public vornik . . . pkg/mod/first.",
      "Function items Public vornik . . . pkg/mod/items(). route=app.get route=app.post",
      "Function main Public vornik . . . pkg/mod/main(). Main route=route",
      "Function hooked Public vornik . . . pkg/mod/hooked().",
      "Class Service Public vornik . . . pkg/mod/Service#",
      "Class Debug Public vornik . . . pkg/mod/Debug#",
      "Function fallback Public vornik . . . pkg/mod/fallback().",
      "Function outer Public vornik . . . pkg/mod/outer().",
      // Class members: only of classes among the module's direct children.
      "Method main Public vornik . . . pkg/mod/Service#main().",
      "Method name Public vornik . . . pkg/mod/Service#name().",
      "Method _helper Internal vornik . . . pkg/mod/Service#_helper().",
      "Method __init__ Public vornik . . . pkg/mod/Service#__init__().",
      "Method __private Private vornik . . . pkg/mod/Service#__private().",
      "Module mod Public vornik . . . pkg/mod/ Main",
  };
  EXPECT_EQ(describe_symbols(facts), expected);
}

// A definition spread over lines gets a one-line signature, its break and indentation folded to
// one space, and it stops before the closing colon.
TEST(PythonSymbols, SpansSignaturesAndLines) {
  const FileFacts facts = extract(kDefinitions);
  const Symbol* items = find_symbol(facts, "items");
  ASSERT_NE(items, nullptr);
  // A decorated definition spans its decorators; its signature starts at the definition.
  EXPECT_EQ(items->span.start, offset_of(kDefinitions, "@app.get(\"/items\")"));
  // The line is that of the span start, the first decorator, not the `async def` line.
  EXPECT_EQ(items->line, 13u);
  EXPECT_EQ(items->signature, "async def items(request: Request, limit: int = 10) -> list");

  const Symbol* name = find_symbol(facts, "name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->span.start, offset_of(kDefinitions, "@property"));
  EXPECT_EQ(name->signature, "def name(self) -> str");

  // These dereference without a null check, relying on the names existing in the fixture.
  EXPECT_EQ(find_symbol(facts, "Service")->signature, "class Service(Base)");
  // The ":" of an annotation stands at depth 0 and ends the signature.
  EXPECT_EQ(find_symbol(facts, "_cache")->signature, "_cache");
  // For an assignment the whole statement text is the signature.
  EXPECT_EQ(find_symbol(facts, "VERSION")->signature, "VERSION = \"1.0\"");

  const Symbol& module = facts.symbols.back();
  EXPECT_EQ(module.span.start, 0u);
  EXPECT_EQ(module.span.end, kDefinitions.size());
  EXPECT_EQ(module.line, 1u);
  EXPECT_EQ(module.signature, "");
}

// Definition bindings match the module-level symbols one for one, in the same order, all in scope
// 0; methods give none.
TEST(PythonSymbols, DefinitionBindingsOnlyForTheModuleWalk) {
  const FileFacts facts = extract(kDefinitions);
  std::vector<std::string> definitions;
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != graph::BindingKind::Definition) continue;
    EXPECT_EQ(binding.scope, 0u);
    definitions.push_back(binding.name);
  }
  const std::vector<std::string> expected = {"VERSION", "_cache", "__all__", "__secret", "first", "items",
                                             "main",    "hooked", "Service", "Debug",    "fallback", "outer"};
  EXPECT_EQ(definitions, expected);
}

TEST(PythonSymbols, RepeatedMethodKeepsTheFirst) {
  constexpr std::string_view source = "class A:\n    def run(self): return 1\n    def run(self, x): return 2\n";
  const FileFacts facts = extract(source);
  // The second `run` of the class is dropped, leaving three symbols.
  ASSERT_EQ(facts.symbols.size(), 3u);  // A, the first run, the module
  EXPECT_EQ(facts.symbols[1].signature, "def run(self)");
}

TEST(PythonSymbols, EmptyFileHasTheModuleAlone) {
  const FileFacts facts = extract("", "tool.py");
  ASSERT_EQ(facts.symbols.size(), 1u);
  // The module takes its name from the file without ".py", and its identifier ends with that name
  // and "/".
  EXPECT_EQ(describe_symbol(facts.symbols[0]), "Module tool Public vornik . . . tool/");
  ASSERT_EQ(facts.scopes.size(), 1u);
  // Even an empty file has the module scope, with an empty span.
  EXPECT_EQ(facts.scopes[0].span, (graph::ByteSpan{0, 0}));
  EXPECT_TRUE(facts.references.empty());
  EXPECT_TRUE(facts.bindings.empty());
}

// A path case: the expected namespace names of the function `run` and the expected module name.
struct NamespaceCase {
  std::string name, path;
  std::vector<std::string> namespaces;
  std::string module_name;
};
class PythonNamespaces : public ::testing::TestWithParam<NamespaceCase> {};

TEST_P(PythonNamespaces, ComeFromThePath) {
  const NamespaceCase& c = GetParam();
  const FileFacts facts = extract("def run(): pass\n", c.path);
  // symbols[0] is `run` and back() is the module, as the source defines one function.
  ASSERT_EQ(facts.symbols.size(), 2u);
  const Symbol& module = facts.symbols.back();
  EXPECT_EQ(module.name, c.module_name);
  EXPECT_EQ(facts.symbols[0].id.namespace_names(), c.namespaces);
}

// The cases pin the path rules: a leading "src" is dropped once and only as the first segment,
// "__init__" names the package but stays as the name when it has no folder, an empty segment
// disappears, and only a lower-case ".py" or ".pyi" suffix is stripped.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonNamespaces,
    ::testing::Values(NamespaceCase{"src_dropped", "src/pkg/mod.py", {"pkg", "mod"}, "mod"},
                      NamespaceCase{"package_init", "pkg/__init__.py", {"pkg"}, "pkg"},
                      NamespaceCase{"bare_init", "__init__.py", {}, "__init__"},
                      NamespaceCase{"stub", "a//b.pyi", {"a", "b"}, "b"},
                      NamespaceCase{"capital_extension", "pkg/Mod.PY", {"pkg", "Mod.PY"}, "Mod.PY"},
                      NamespaceCase{"dot_folder_keeps_src", "./src/m.py", {".", "src", "m"}, "m"},
                      NamespaceCase{"src_only_once", "src/src/m.py", {"src", "m"}, "m"}),
    [](const auto& info) { return info.param.name; });

// One guard case: the source and whether the module symbol should carry a Main entry point.
struct GuardCase {
  std::string name, source;
  bool is_main;
};
class PythonMainGuard : public ::testing::TestWithParam<GuardCase> {};

// The module symbol comes last, and its entry points must be exactly one Main or none.
TEST_P(PythonMainGuard, MarksTheModule) {
  const GuardCase& c = GetParam();
  const FileFacts facts = extract(c.source);
  const std::vector<EntryPoint> expected =
      c.is_main ? std::vector<EntryPoint>{EntryPoint::main()} : std::vector<EntryPoint>{};
  EXPECT_EQ(facts.symbols.back().entry_points, expected);
}

// Only a top-level `if` whose whole condition is a single `==` between `__name__` and "__main__",
// on either side and in either quote style, marks the module, and two such guards still give one
// entry point.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonMainGuard,
    ::testing::Values(GuardCase{"double_quotes", "if __name__ == \"__main__\":\n    run()\n", true},
                      GuardCase{"single_quotes_reversed", "if '__main__' == __name__:\n    run()\n", true},
                      GuardCase{"twice_is_one_main",
                                "if __name__ == '__main__': a()\nif __name__ == '__main__': b()\n", true},
                      GuardCase{"joined_by_and", "if __name__ == '__main__' and ok:\n    run()\n", false},
                      GuardCase{"compared_by_is", "if __name__ is '__main__':\n    run()\n", false},
                      GuardCase{"not_equal", "if __name__ != '__main__':\n    run()\n", false},
                      GuardCase{"chained", "if __name__ == '__main__' == x:\n    run()\n", false},
                      GuardCase{"other_module", "if __name__ == '__other__':\n    run()\n", false},
                      GuardCase{"nested", "if True:\n    if __name__ == '__main__':\n        run()\n", false},
                      GuardCase{"in_function", "def f():\n    if __name__ == '__main__':\n        run()\n",
                                false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract::testing
