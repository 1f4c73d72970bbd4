// The JSON value model, identifiers in JSON, and the graph reader's accepted shapes and texts.
#include <gtest/gtest.h>

#include "graph/json_id.hpp"
#include "graph/read_graph.hpp"
#include "graph/json_text.hpp"

namespace vornik::graph {
namespace {

using symbol::Descriptor;
using testing::json;

// A complete symbol record in object form, and one_symbol edits it. The id is the full wire object
// (version, scip, lang), and entry_points mixes a unit variant with a newtype variant written as a
// one-key map.
const char* kSymbol =
    R"j({"id": {"version": 1, "scip": "vornik . . . a/f().", "lang": "python"}, "name": "f", "kind": "Function",
        "visibility": "Public", "entry_points": ["Main", {"HttpRoute": "GET /"}], "file": "a.py", "line": 2,
        "span": {"start": 1, "end": 9}, "signature": "def f()"})j";
// A complete edge record in object form. `from` is a global id with a lang, and `to` is a local id
// that carries a file instead. Role, confidence and provenance are unit variants written as plain
// strings, and occ gives file, line, col and byte.
const char* kEdge =
    R"j({"from": {"version": 1, "scip": "vornik . . . a/f().", "lang": "python"},
        "to": {"version": 1, "scip": "local 3", "file": "a.py"}, "role": "Read", "confidence": "Scoped",
        "provenance": "ScopeGraph", "occ": {"file": "a.py", "line": 2, "col": 4, "byte": 12}})j";

// Pastes the two texts in without escaping, so each argument must already be JSON text. Only the
// shape of the values varies between tests.
std::string graph_text(std::string symbols, std::string edges) {
  return R"j({"symbols": )j" + symbols + R"j(, "edges": )j" + edges + "}";
}

// Key "b" appears twice, yet the object keeps two entries. They are sorted, so "a" comes first,
// and the later "b" (3) replaces the earlier one. put on an existing key replaces its value too.
TEST(JsonModel, ObjectsKeepSortedUniqueKeysAndTearDownDeepValuesIteratively) {
  Json object = json(R"j({"b": 1, "a": 2, "b": 3})j");
  ASSERT_EQ(object.as_object().size(), 2u);
  EXPECT_EQ(object.as_object()[0].first, "a");
  EXPECT_EQ(object.find("b")->as_uint(), 3u);
  object.put("a", Json(std::string("x")));
  EXPECT_EQ(object.find("a")->as_string(), "x");

  // Builds arrays nested one million deep, far deeper than a recursive destructor could unwind on
  // a typical stack.
  Json deep;
  for (int i = 0; i < 1'000'000; ++i) {
    Json::Array wrapper;
    wrapper.push_back(std::move(deep));
    deep = Json(std::move(wrapper));
  }
  // Leaving scope must not overflow the stack; neither must unwrapping one level in place.
  deep = std::move(deep.as_array()[0]);
  EXPECT_EQ(deep.kind(), Json::Kind::Array);
}

TEST(JsonModel, Descriptions) {
  EXPECT_EQ(describe(Json()), "null");
  EXPECT_EQ(describe(Json(true)), "boolean `true`");
  EXPECT_EQ(describe(Json(std::int64_t{-3})), "integer `-3`");
  EXPECT_EQ(describe(Json(std::uint64_t{18446744073709551615u})), "integer `18446744073709551615`");
  EXPECT_EQ(describe(Json(3.0)), "floating point `3.0`");
  EXPECT_EQ(describe(Json(1.5)), "floating point `1.5`");
  EXPECT_EQ(describe(Json(1e300)), "floating point `1e300`");
  EXPECT_EQ(describe(Json(std::string("a\"\\\n\t\x01"))), R"j(string "a\"\\\n\t\u{1}")j");
  EXPECT_EQ(describe(json("[]")), "sequence");
  EXPECT_EQ(describe(json("{}")), "map");
}

// Besides the object form, an id reads from [version, scip, lang] and from a bare SCIP string. The
// bare string gives a global id whose language is empty.
TEST(JsonIds, ShapesAndTexts) {
  auto global = read_symbol_id_json(json(R"j([1, "vornik . . . a/", "python"])j"));
  ASSERT_TRUE(global) << global.error().message;
  EXPECT_EQ(*global, SymbolId::global("python", {Descriptor::namespace_("a")}));
  auto display = read_symbol_id_json(json(R"j("vornik . . . a/")j"));
  ASSERT_TRUE(display);
  EXPECT_EQ(*display, SymbolId::global("", {Descriptor::namespace_("a")}));

  struct Case {
    const char* value;
    const char* message;
  };
  for (const Case& c : {
           // Every shape mismatch gets the same untagged-enum text: an extra key, a non-integer or
           // negative version, a short array, or a boolean. Only well-shaped input reaches the
           // later checks. Version 2 with an empty scip reports the version, so the version is
           // checked before the SCIP string is parsed, and the lang/file rule comes after both.
           Case{R"j({"version": 1, "scip": "x", "lang": "p", "kind": 1})j", "data did not match any variant of untagged enum Input"},
           Case{R"j({"version": 1.0, "scip": "vornik . . . a/", "lang": "p"})j", "data did not match any variant of untagged enum Input"},
           Case{R"j({"version": -1, "scip": "vornik . . . a/", "lang": "p"})j", "data did not match any variant of untagged enum Input"},
           Case{R"j([1])j", "data did not match any variant of untagged enum Input"},
           Case{R"j(true)j", "data did not match any variant of untagged enum Input"},
           Case{R"j({"version": 2, "scip": "", "lang": "p"})j", "unsupported SymbolId wire version 2"},
           Case{R"j({"version": 1, "scip": "", "lang": "p"})j", "invalid SCIP symbol: empty symbol string"},
           Case{R"j([1, "vornik . . . a/"])j", "global SymbolId wire requires lang and forbids file"},
           Case{R"j({"version": 1, "scip": "local 1", "lang": null, "file": null})j", "local SymbolId wire requires file and forbids lang"},
           Case{R"j("")j", "empty symbol string"},
       }) {
    // Each case must fail, and with exactly its text.
    auto read = read_symbol_id_json(json(c.value));
    ASSERT_FALSE(read) << c.value;
    EXPECT_EQ(read.error().message, c.message) << c.value;
  }
}

// A local id writes three keys, sorted so "file" comes first and no "lang" key appears. Reading
// the written value back gives an equal id.
TEST(JsonIds, WritersSortKeysAndReplace) {
  const SymbolId local = SymbolId::local("a.py", "3");
  Json written = symbol_id_to_json(local);
  ASSERT_EQ(written.as_object().size(), 3u);
  EXPECT_EQ(written.as_object()[0].first, "file");
  EXPECT_EQ(written.find("version")->as_uint(), 1u);
  auto back = read_symbol_id_json(std::move(written));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, local);

  // A second put under the same key replaces the first id, so "lang" reads "go".
  Json row = json("{}");
  put_symbol_id_json(row, "to", local);
  put_symbol_id_json(row, "to", SymbolId::global("go", {Descriptor::namespace_("m")}));
  EXPECT_EQ(row.find("to")->find("lang")->as_string(), "go");
  EXPECT_EQ(confidence_to_json(Confidence::NameOnly).as_string(), "NameOnly");
}

// The object form here must read equal to the array form below.
TEST(ReadGraph, ObjectAndArrayFormsReadAlike) {
  auto from_objects = read_graph_json(json(graph_text(std::string("[") + kSymbol + "]", std::string("[") + kEdge + "]")));
  ASSERT_TRUE(from_objects) << from_objects.error().message;
  ASSERT_EQ(from_objects->symbols.size(), 1u);
  const Symbol& symbol = from_objects->symbols[0];
  EXPECT_EQ(symbol.entry_points, (std::vector<EntryPoint>{EntryPoint::main(), EntryPoint::http_route("GET /")}));
  EXPECT_EQ(symbol.span, (ByteSpan{1, 9}));
  EXPECT_EQ(from_objects->edges[0].to, SymbolId::local("a.py", "3"));

  // In the array form, fields appear in record order: a symbol has 9 elements with span as [start,
  // end], and occ is [file, line, col, byte]. A local id array holds null in the lang place. The
  // role {"Read": null} is a one-key map whose null value reads as the unit variant.
  auto from_arrays = read_graph_json(json(graph_text(
      R"j([[{"version": 1, "scip": "vornik . . . a/f().", "lang": "python"}, "f", "Function", "Public",
           ["Main", {"HttpRoute": "GET /"}], "a.py", 2, [1, 9], "def f()"]])j",
      R"j([[[1, "vornik . . . a/f().", "python"], [1, "local 3", null, "a.py"], {"Read": null}, "Scoped",
           "ScopeGraph", ["a.py", 2, 4, 12]]])j")));
  ASSERT_TRUE(from_arrays) << from_arrays.error().message;
  EXPECT_EQ(*from_arrays, *from_objects);
}

// Edges 0 and 1 spell the same ids twice, once as an array and once as an object with "file":
// null. Equal records read to one shared handle. The two "local 1" records differ only by file, so
// they stay distinct ids.
TEST(ReadGraph, RepeatedWireRecordsShareOneIdentifierAndOnlyEqualOnes) {
  auto read = read_graph_json(json(graph_text("[]", R"j([
      [[1, "vornik . . . a/", "python"], [1, "vornik . . . a/", "go"], "Call", "Exact", "External", ["a", 1, 1, 1]],
      [[1, "vornik . . . a/", "python"], {"version": 1, "scip": "vornik . . . a/", "lang": "go", "file": null},
       "Call", "Exact", "External", ["a", 1, 1, 2]],
      [[1, "local 1", null, "a.py"], [1, "local 1", null, "b.py"], "Call", "Exact", "External", ["a", 1, 1, 3]]])j")));
  ASSERT_TRUE(read) << read.error().message;
  const auto& edges = read->edges;
  EXPECT_NE(edges[0].from, edges[0].to);
  EXPECT_TRUE(edges[0].from.same_handle(edges[1].from));
  EXPECT_TRUE(edges[0].to.same_handle(edges[1].to));
  EXPECT_EQ(edges[1].to, SymbolId::global("go", {Descriptor::namespace_("a")}));
  EXPECT_EQ(edges[2].from, SymbolId::local("a.py", "1"));
  EXPECT_EQ(edges[2].to, SymbolId::local("b.py", "1"));
}

// name becomes the test's name through the instantiation's lambda. graph is the whole input text,
// and message is the exact error expected.
struct FaultCase {
  std::string name;
  std::string graph;
  std::string message;
};

class ReadGraphFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReadGraphFaults, GiveTheirText) {
  auto read = read_graph_json(json(GetParam().graph));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, GetParam().message);
}

// Replaces the value of one field of kSymbol. Example: for "line", the value "2" runs to the next
// ','. A value opening with '{' or '[' runs to its first '}' or ']', then on to the next ',' or
// '}', so only values nested one level deep are cut whole. entry_points works because its inner
// object closes right before its ']'. field must be a key of kSymbol.
std::string one_symbol(std::string_view field, std::string_view value) {
  std::string symbol = kSymbol;
  const std::string key = "\"" + std::string(field) + "\": ";
  const auto at = symbol.find(key) + key.size();
  const auto end = symbol.find_first_of(",}", symbol[at] == '{' || symbol[at] == '[' ? symbol.find_first_of("}]", at) + 1 : at);
  symbol.replace(at, end - at, value);
  return graph_text("[" + symbol + "]", "[]");
}

// Some texts reveal order. With "symbols": 7 and "edges": 8, the error names 8, so edges are read
// first. A record holding only a bad confidence reports the variant rather than the fields it
// lacks. An occ with byte, col and line but no file reports `file`.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadGraphFaults,
    ::testing::Values(
        FaultCase{"empty", "{}", "missing field `symbols`"},
        FaultCase{"only_symbols", R"j({"symbols": []})j", "missing field `edges`"},
        FaultCase{"edges_read_first", R"j({"symbols": 7, "edges": 8})j", "invalid type: integer `8`, expected a sequence"},
        FaultCase{"short_symbol", graph_text("[[]]", "[]"), "invalid length 0, expected struct Symbol with 9 elements"},
        FaultCase{"long_span", one_symbol("span", "[1, 2, 3]"), "invalid length 3, expected fewer elements in array"},
        FaultCase{"line_bool", one_symbol("line", "true"), "invalid type: boolean `true`, expected u32"},
        FaultCase{"line_float", one_symbol("line", "3.0"), "invalid type: floating point `3.0`, expected u32"},
        FaultCase{"line_big", one_symbol("line", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        FaultCase{"line_negative", one_symbol("line", "-1"), "invalid value: integer `-1`, expected u32"},
        FaultCase{"kind_with_value", one_symbol("kind", R"j({"Function": 0})j"), "invalid type: integer `0`, expected unit"},
        FaultCase{"kind_two_keys", one_symbol("kind", R"j({"A": null, "B": null})j"), "invalid value: map, expected map with a single key"},
        FaultCase{"kind_array", one_symbol("kind", R"j(["Function"])j"), "invalid type: sequence, expected string or map"},
        FaultCase{"visibility", one_symbol("visibility", R"j("public")j"),
                  "unknown variant `public`, expected one of `Public`, `Internal`, `Protected`, `Private`, `Unknown`"},
        FaultCase{"route_bare", one_symbol("entry_points", R"j(["HttpRoute"])j"), "invalid type: unit variant, expected newtype variant"},
        FaultCase{"route_null", one_symbol("entry_points", R"j([{"HttpRoute": null}])j"), "invalid type: null, expected a string"},
        FaultCase{"entry_unknown", one_symbol("entry_points", R"j(["main"])j"), "unknown variant `main`, expected `Main` or `HttpRoute`"},
        FaultCase{"name_not_string", one_symbol("name", "5"), "invalid type: integer `5`, expected a string"},
        FaultCase{"symbol_not_record", graph_text("[null]", "[]"), "invalid type: null, expected struct Symbol"},
        FaultCase{"edge_not_record", graph_text("[]", R"j(["x"])j"), R"j(invalid type: string "x", expected struct Edge)j"},
        FaultCase{"byte_negative", graph_text("[]", R"j([{"occ": {"byte": -1}}])j"), "invalid value: integer `-1`, expected usize"},
        FaultCase{"byte_float", graph_text("[]", R"j([{"occ": {"byte": 1.5}}])j"), "invalid type: floating point `1.5`, expected usize"},
        FaultCase{"occ_missing_file", graph_text("[]", R"j([{"occ": {"byte": 1, "col": 1, "line": 1}}])j"), "missing field `file`"},
        FaultCase{"confidence_before_missing", graph_text("[]", R"j([{"confidence": "exact"}])j"),
                  "unknown variant `exact`, expected one of `Heuristic`, `NameOnly`, `Scoped`, `Exact`"}),
    [](const auto& info) { return info.param.name; });

// The scan covers every symbol id first, then every edge's from, then every to, whatever the key
// order in the text. null counts as misplaced. In the third case, edges[1].from (null) wins over
// edges[0].to (a string) because all from fields come before any to.
TEST(IdentifierPlaces, FirstNonObjectIdentifierBySymbolsThenFromThenTo) {
  // Gives "list.field" for the place found, or "none".
  const auto place = [](const char* text) -> std::string {
    std::optional<IdentifierPlace> found = first_misplaced_identifier(json(text));
    return found ? std::string(found->list) + "." + std::string(found->field) : "none";
  };
  const struct {
    const char* graph;
    const char* place;
  } cases[] = {
      {R"j({"symbols": [{"id": {"scip": "x"}}], "edges": [{"from": {}, "to": {}}]})j", "none"},
      {R"j({"edges": [{"from": {}, "to": "scip"}], "symbols": [{"id": 3}]})j", "symbols.id"},
      {R"j({"edges": [{"from": {}, "to": "scip"}, {"from": null, "to": {}}]})j", "edges.from"},
      {R"j({"edges": [{"from": {}, "to": "scip"}]})j", "edges.to"},
      // Records that are not objects, or are empty, are the reader's to refuse; so is a missing id.
      {R"j({"symbols": [3, {}, {"name": "f"}], "edges": ["x", []]})j", "none"},
      {R"j({"symbols": {"id": "x"}, "edges": null})j", "none"},
      {R"j([1, 2])j", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(place(c.graph), c.place) << c.graph;
}

}  // namespace
}  // namespace vornik::graph
