// Go imports, type references by context, reads and writes, and their order in the list.
#include "go/go_fixture.hpp"

namespace vornik::extract::go_testing {
namespace {

using graph::RefRole;

// Covers every import spec form: plain, aliased, blank, dot with a raw string, a path ending in a
// version segment, an empty path, a trailing slash, and a separate single import. Each reference
// is named by the last path segment, so encoding/json gives json and example.com/mod/v2 gives v2,
// and it sits at the opening quote of the path.
TEST(GoImports, NameTheLastPathSegmentAtTheString) {
  const std::string_view source =
      "package p\nimport (\n\t\"fmt\"\n\tj \"encoding/json\"\n\t_ \"embed\"\n\t. `net/http`\n"
      "\t\"example.com/mod/v2\"\n\t\"\"\n\t\"trailing/\"\n)\nimport \"os\"\n";
  const graph::FileFacts facts = extract(source);
  // Builds the "@offset" suffix from the first occurrence of the needle, quote included, which is
  // where the reference starts.
  const auto at = [&](std::string_view needle) { return "@" + std::to_string(offset_of(source, needle)); };
  // The alias is never read; empty names (an empty path, a trailing '/') give no reference.
  EXPECT_EQ(refs_of(facts, RefRole::Import),
            (std::vector<std::string>{"fmt" + at("\"fmt\""), "json" + at("\"encoding/json\""),
                                      "embed" + at("\"embed\""), "http" + at("`net/http`"),
                                      "v2" + at("\"example.com/mod/v2\""), "os" + at("\"os\"")}));
  // This source holds nothing but imports, so every reference here is an import, and none carries
  // a source module or a from path.
  for (const graph::Reference& ref : facts.references) {
    EXPECT_FALSE(ref.source_module);
    EXPECT_FALSE(ref.from_path);
  }
  // One import binding each, with an empty path.
  std::size_t imports = 0;
  // There are six import bindings for eight specs, as many as there are import references, and
  // every target is an import with an empty path.
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind != graph::BindingKind::Import) continue;
    ++imports;
    EXPECT_EQ(binding.target, graph::BindingTarget::import(""));
  }
  EXPECT_EQ(imports, 6u);
}

// Expected rows are "Name Context" as front_end_testing::type_ref_rows renders them, in extraction
// order.
struct TypeCase {
  std::string name, source;
  std::vector<std::string> expected;  // "Name ctx"
};

class GoTypeRefs : public testing::TestWithParam<TypeCase> {};

TEST_P(GoTypeRefs, CarryTheirContext) {
  const TypeCase& c = GetParam();
  const graph::FileFacts facts = extract("package p\n" + c.source);
  const std::vector<std::string> types = front_end_testing::type_ref_rows(facts);
  EXPECT_EQ(types, c.expected);
}

// Composite types are unwrapped to the names inside them: pointers, maps, slices, arrays, channels
// and function types. A qualified type gives only its last name, so pkg.Client gives Client, and
// type arguments, nested ones too, give GenericArg. A type shared by several parameters appears
// once, so a, b int yields one int; ...string yields string. Constraints yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoTypeRefs,
    testing::Values(
        TypeCase{"field_map_of_pointer", "type S struct { m map[string]*Node }", {"string Field", "Node Field"}},
        TypeCase{"field_generic", "type S struct { l List[Item] }", {"List Field", "Item GenericArg"}},
        TypeCase{"field_qualified_and_embedded", "type S struct { c pkg.Client; Base; *Other }",
                 {"Client Field", "Base Field", "Other Field"}},
        TypeCase{"field_slices_arrays_channels", "type S struct { a []A; b [N]B; c chan C; d <-chan []D }",
                 {"A Field", "B Field", "C Field", "D Field"}},
        TypeCase{"field_function_type", "type S struct { f func(In) Out }", {"In Field", "Out Field"}},
        TypeCase{"nested_generic_args", "type S struct { m Map[K, List[V]] }",
                 {"Map Field", "K GenericArg", "List GenericArg", "V GenericArg"}},
        // Results once as ReturnType, then the parameters in order.
        TypeCase{"function", "func f(a, b int, rest ...string) (int, error) {}",
                 {"int ReturnType", "error ReturnType", "int ParameterType", "string ParameterType"}},
        TypeCase{"named_results", "func f() (v *Value, err error) {}", {"Value ReturnType", "error ReturnType"}},
        TypeCase{"method_receiver_after_results", "func (s *Server) Run(c Ctx) *Result {}",
                 {"Result ReturnType", "Server ParameterType", "Ctx ParameterType"}},
        TypeCase{"generic_receiver", "func (l *List[T]) Len() {}", {"List ParameterType", "T GenericArg"}},
        // A literal's, a function type's and an interface method's single result gives nothing; a
        // parenthesised one gives ParameterType.
        TypeCase{"func_literal", "var f = func(x In) Out { return nil }", {"In ParameterType"}},
        TypeCase{"interface_method", "type I interface { M(a A) (B, error); N() C }",
                 {"A ParameterType", "B ParameterType", "error ParameterType"}},
        TypeCase{"function_type_spec", "type H func(Req) Resp", {"Req ParameterType"}},
        // No reference from specs, conversions, literals, assertions or constraints.
        TypeCase{"other_positions", "type A B\ntype C []D\nvar v T = T(x)\nfunc f[K Key]() { _ = x.(U); _ = W{} }", {}},
        TypeCase{"type_parameters", "func f[T any](v T) {}", {"T ParameterType"}}),
    [](const auto& info) { return info.param.name; });

// Expected reads and writes are compared separately, each in extraction order.
struct ReadWriteCase {
  std::string name, body;
  std::vector<std::string> reads, writes;
};

class GoReadsWrites : public testing::TestWithParam<ReadWriteCase> {};

TEST_P(GoReadsWrites, FollowDeclarationsAndAssignments) {
  const ReadWriteCase& c = GetParam();
  // The enclosing function declares param, so the last case reads a real parameter.
  const graph::FileFacts facts = extract("package p\nfunc fun(param int) {\n" + c.body + "\n}\n");
  EXPECT_EQ(names_of(facts, RefRole::Read), c.reads);
  EXPECT_EQ(names_of(facts, RefRole::Write), c.writes);
}

// From these cases: := and var or const specs write nothing, = writes its target, += writes
// without reading, and ++ reads without writing. A selector, index or dereference target has its
// parts read instead of being written. Names of one or two characters give neither role, and a
// range clause with = touches its key in neither role.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoReadsWrites,
    testing::Values(
        ReadWriteCase{"short_var", "aaa, bbb := load(key)", {"key"}, {}},
        ReadWriteCase{"assignment", "total = total + count", {"total", "count"}, {"total"}},
        ReadWriteCase{"compound", "total += 1", {}, {"total"}},
        ReadWriteCase{"multiple", "first, second = second, first", {"second", "first"}, {"first", "second"}},
        ReadWriteCase{"selector_target", "srv.items = nil", {"srv"}, {}},
        ReadWriteCase{"index_and_deref", "arr[idx] = val; *ptr = val", {"arr", "idx", "val", "ptr", "val"}, {}},
        ReadWriteCase{"short_names", "i, ok := m[k]; x = i", {}, {}},
        ReadWriteCase{"range", "for key, val := range items { use(key) }\nfor key = range items {}",
                      {"items", "key", "items"}, {}},
        ReadWriteCase{"var_spec", "var name = value\nconst other = name", {"value", "name"}, {}},
        ReadWriteCase{"inc_dec", "count++", {"count"}, {}},
        ReadWriteCase{"nested_literal", "run := func() { state = next }", {"next"}, {"state"}},
        ReadWriteCase{"package_operand", "fmt.Println(msg)", {"fmt", "msg"}, {}},
        ReadWriteCase{"parameter_use", "return param", {"param"}, {}}),
    [](const auto& info) { return info.param.name; });

// References come grouped by role in the order Call, Import, TypeRef, Read, Write, and in source
// order within each group. The receiver's type comes before the parameter's, and the short name ok
// gives no read.
TEST(GoReferences, PassOrderAndScopes) {
  const std::string_view source =
      "package p\nimport \"fmt\"\ntype T struct{ f Field }\nfunc (srv *Server) Run(arg Arg) {\n"
      "\ttotal = compute(arg)\n\tif ok { fmt.Println(total) }\n}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(roles_and_names(facts),
            (std::vector<std::string>{"Call compute", "Call Println", "Import fmt", "TypeRef Field",
                                      "TypeRef Server", "TypeRef Arg", "Read arg", "Read fmt", "Read total",
                                      "Write total"}));
  // Type references from the receiver and parameter fall in Run's scope 1, since the function
  // scope covers the header. The struct field's type and the import stay in the module.
  std::vector<std::optional<std::uint64_t>> scopes;
  for (const graph::Reference& ref : facts.references) scopes.push_back(ref.scope);
  // Scopes: Module 0, Run 1, the if's block 2.
  EXPECT_EQ(scopes, (std::vector<std::optional<std::uint64_t>>{1, 2, 0, 0, 1, 1, 1, 2, 2, 1}));
}

}  // namespace
}  // namespace vornik::extract::go_testing
