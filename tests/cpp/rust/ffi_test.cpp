// Rust FFI exports: markers of each ABI, export names from attribute arguments, JNI names.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

// One export case: the expected rows are the ABI, the export name and the exporting function's
// symbol name, in the order the facts list the exports.
struct ExportCase {
  std::string name;
  std::string source;
  std::vector<std::string> expected;  // "Abi export_name function"
};
class RustFfiExports : public ::testing::TestWithParam<ExportCase> {};

// Turns each export into a row, finding its function by a linear scan of the symbols for the
// matching id; the last match wins, and no match leaves the name empty.
std::vector<std::string> exports_of(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::FfiExport& exported : facts.ffi_exports) {
    std::string function;
    for (const graph::Symbol& symbol : facts.symbols)
      if (symbol.id == exported.symbol) function = symbol.name;
    // Fields are joined by single spaces, so an empty export name shows as two spaces in a row, as
    // in empty_export_name.
    out.push_back(std::string(graph::name_of(exported.abi)) + " " + exported.export_name + " " + function);
  }
  return out;
}

// Each source is extracted whole and compared row for row, so both the order and the count of
// exports matter.
TEST_P(RustFfiExports, AreFound) { EXPECT_EQ(exports_of(extract(GetParam().source)), GetParam().expected); }

// Markers must be whole attribute names on a top-level function, a comment between attribute and
// fn hides them, an unquoted js_name is ignored, a name starting Java_ turns the ABI to Jni under
// either marker, and a function marked twice yields one export per marker with C before Python.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustFfiExports,
    ::testing::Values(
        ExportCase{"no_mangle", "#[no_mangle]\npub extern \"C\" fn add() {}", {"C add add"}},
        ExportCase{"export_name", "#[export_name = \"add_v2\"]\nfn add() {}", {"C add_v2 add"}},
        ExportCase{"unsafe_no_mangle", "#[unsafe(no_mangle)]\nfn add() {}", {"C add add"}},
        // unsafe(export_name = ...) marks nothing by itself but names the export of another marker.
        ExportCase{"unsafe_export_name_alone", "#[unsafe(export_name = \"x\")]\nfn add() {}", {}},
        ExportCase{"unsafe_export_name_named", "#[unsafe(export_name = \"x\")]\n#[no_mangle]\nfn add() {}", {"C x add"}},
        ExportCase{"export_name_without_assignment", "#[export_name(\"x\")]\nfn add() {}", {"C add add"}},
        ExportCase{"pyfunction", "#[pyfunction]\nfn run() {}", {"Python run run"}},
        ExportCase{"pyfunction_signature", "#[pyfunction(signature = (x))]\nfn run(x: u8) {}", {"Python run run"}},
        ExportCase{"pyo3_name", "#[pyfunction]\n#[pyo3(name = \"py_run\")]\nfn run() {}", {"Python py_run run"}},
        ExportCase{"wasm_bare", "#[wasm_bindgen]\npub fn start() {}", {"Wasm start start"}},
        ExportCase{"wasm_js_name", "#[wasm_bindgen(js_name = \"begin\")]\npub fn start() {}", {"Wasm begin start"}},
        ExportCase{"wasm_unquoted", "#[wasm_bindgen(js_name = begin)]\npub fn start() {}", {"Wasm start start"}},
        // The first argument holding '=' gives the value, whatever its key.
        ExportCase{"wasm_first_assignment", "#[wasm_bindgen(module = \"m.js\", js_name = \"begin\")]\nfn start() {}",
                   {"Wasm m.js start"}},
        ExportCase{"napi", "#[napi(js_name = \"fast_sum\")]\nfn sum() {}", {"NodeApi fast_sum sum"}},
        ExportCase{"jni_by_name", "#[no_mangle]\nfn Java_com_Foo_bar() {}", {"Jni Java_com_Foo_bar Java_com_Foo_bar"}},
        ExportCase{"jni_by_export_name", "#[pyfunction]\n#[pyo3(name = \"Java_x\")]\nfn run() {}", {"Jni Java_x run"}},
        ExportCase{"short_java_prefix", "#[no_mangle]\nfn Java() {}", {"C Java Java"}},
        ExportCase{"two_rules_in_table_order", "#[pyfunction]\n#[no_mangle]\nfn both() {}", {"C both both", "Python both both"}},
        ExportCase{"comment_hides_markers", "#[no_mangle]\n// why\nfn add() {}", {}},
        ExportCase{"attributes_all_collected", "#[no_mangle]\n#[inline]\n#[cold]\nfn add() {}", {"C add add"}},
        ExportCase{"methods_and_nested_functions", "impl S {\n#[no_mangle]\nfn m() {}\n}\nmod m {\n#[no_mangle]\nfn f() {}\n}", {}},
        ExportCase{"no_attributes", "fn plain() {}", {}},
        ExportCase{"other_attribute_prefix", "#[no_mangle_please]\n#[napi_extra]\nfn f() {}", {}},
        ExportCase{"empty_export_name", "#[export_name = \"\"]\nfn f() {}", {"C  f"}}),
    [](const auto& info) { return info.param.name; });

TEST(RustFfiExports, ShareTheSymbolsIdentifier) {
  const graph::FileFacts facts = extract("#[no_mangle]\nfn add() {}\n#[no_mangle]\nfn sub() {}\n", "src/ops.rs");
  // Two marked functions give two exports, in source order, matching the first two symbols.
  ASSERT_EQ(facts.ffi_exports.size(), 2u);
  EXPECT_EQ(facts.ffi_exports[0].symbol, facts.symbols[0].id);
  EXPECT_EQ(facts.ffi_exports[1].symbol, facts.symbols[1].id);
  // With src/ops.rs the function symbol's SCIP string names the module ops/, without the src
  // directory.
  EXPECT_EQ(facts.ffi_exports[1].symbol.to_scip_string(), "vornik . . . ops/sub().");
}

}  // namespace
}  // namespace vornik::extract::rust_testing
