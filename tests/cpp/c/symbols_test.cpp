// C symbols, namespaces from the path, the main entry point and JNI exports.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

// One parameterized case: name becomes the test's suffix, source is the C text given to extract,
// and rows lists the expected symbol rows in order, with the trailing Module row left out.
struct SymbolCase {
  std::string name, source;
  std::vector<std::string> rows;  // without the Module symbol
};

// Holds no state; each instance runs the test below with one SymbolCase from the list further
// down.
class CSymbols : public testing::TestWithParam<SymbolCase> {};

TEST_P(CSymbols, AreTheTopLevelDeclarations) {
  const SymbolCase& c = GetParam();
  FileFacts facts = extract(c.source);
  std::vector<std::string> rows = symbol_rows(facts);
  // Asserted rather than expected, so that back() and pop_back() below are never reached on an
  // empty vector.
  ASSERT_FALSE(rows.empty());
  // The Module symbol always comes last; with no path given it is named unit, as the lib/unit
  // descriptors in JniExports also show.
  EXPECT_EQ(rows.back(), "Module unit Public");
  rows.pop_back();
  EXPECT_EQ(rows, c.rows);
}

// The name lambda makes each case's name its gtest suffix, so names must be unique identifiers.
// The cases show these rules: extern followed by static still gives Private; a function pointer
// variable counts as a Function; enumerators, forward declarations and definitions inside a body
// give no symbol; an object-like macro is a Const and a function-like one a Function; in
// include_guard neither the guard macro nor the guarded prototype gives a symbol.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSymbols,
    testing::Values(
        SymbolCase{"two_declarators", "int a, b;\n", {"Static a Public", "Static b Public"}},
        SymbolCase{"static_function_and_variable", "static void tidy(void) {}\nstatic int counter;\n",
                   {"Function tidy Private", "Static counter Private"}},
        SymbolCase{"extern_then_static", "extern static int both;\n", {"Static both Private"}},
        SymbolCase{"prototype_and_function_pointer", "int add(int a, int b);\nint (*handler)(int);\n",
                   {"Function add Public", "Function handler Public"}},
        SymbolCase{"pointer_variable", "static int *count;\n", {"Static count Private"}},
        SymbolCase{"anonymous_typedef", "typedef struct { int x; } Point;\n", {"TypeAlias Point Public"}},
        SymbolCase{"named_typedef", "typedef struct P { int x; } Point;\n", {"Struct P Public", "TypeAlias Point Public"}},
        SymbolCase{"struct_with_variable", "struct S { int x; } s;\n", {"Struct S Public", "Static s Public"}},
        SymbolCase{"tag_reference", "struct S s;\n", {"Static s Public"}},
        SymbolCase{"static_aggregate", "static struct S { int x; } s;\n", {"Struct S Private", "Static s Private"}},
        SymbolCase{"enum_without_enumerators", "enum Color { RED, GREEN };\n", {"Enum Color Public"}},
        SymbolCase{"union", "union U { int i; float f; };\n", {"Struct U Public"}},
        SymbolCase{"forward_declaration", "struct Later;\n", {}},
        SymbolCase{"macros", "#define MAX 10\n#define SQ(x) ((x) * (x))\n", {"Const MAX Public", "Function SQ Public"}},
        SymbolCase{"include_guard", "#ifndef API_H\n#define API_H\nint api(void);\n#endif\n", {}},
        SymbolCase{"nested_definitions_ignored", "void f(void) { int local; struct In { int y; }; }\n",
                   {"Function f Public"}},
        SymbolCase{"empty", "", {}}),
    [](const auto& info) { return info.param.name; });

// Each row joins the SCIP identifier, the byte span, the 1-based line and the signature of every
// symbol, in order.
TEST(CSymbols, DescriptorsSpansAndSignatures) {
  const std::string source = "#define MAX 10\nint a, b;\nstruct S { int x; } s;\nint add(int x,\n        int y) {\n  return x;\n}\n";
  // From "src/net/socket.c" the namespace becomes net/socket: the leading src and the extension
  // are dropped.
  FileFacts facts = extract(source, "src/net/socket.c");
  std::vector<std::string> rows;
  for (const graph::Symbol& symbol : facts.symbols) {
    rows.push_back(symbol.id.to_scip_string() + " [" + std::to_string(symbol.span.start) + "," +
                   std::to_string(symbol.span.end) + ") line " + std::to_string(symbol.line) + " | " + symbol.signature);
  }
  // The struct's span covers only its specifier, 19 bytes, while the variable s covers the whole
  // declaration up to and including the semicolon: 19 + " s;" gives 22. In the same way a and b
  // share [15,24), "int a, b;" after the 15-byte macro line, and the macro's span [0,15) includes
  // its newline.
  const std::string_view struct_s = "struct S { int x; }";
  const std::uint64_t s_at = offset_of(source, "struct S");
  const std::uint64_t add_at = offset_of(source, "int add");
  // The descriptor suffix shows the kind: ! for a macro, . for a variable, # for a type, (). for a
  // function. The signature of add has its line break and indentation collapsed to one space, and
  // its span stops before the final newline.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "vornik . . . net/socket/MAX! [0,15) line 1 | #define MAX 10",
                      "vornik . . . net/socket/a. [15,24) line 2 | int a, b",
                      "vornik . . . net/socket/b. [15,24) line 2 | int a, b",
                      "vornik . . . net/socket/S# [" + std::to_string(s_at) + "," +
                          std::to_string(s_at + struct_s.size()) + ") line 3 | struct S",
                      "vornik . . . net/socket/s. [" + std::to_string(s_at) + "," + std::to_string(s_at + 22) +
                          ") line 3 | struct S",
                      "vornik . . . net/socket/add(). [" + std::to_string(add_at) + "," +
                          std::to_string(source.size() - 1) + ") line 4 | int add(int x, int y)",
                      "vornik . . . net/socket/ [0," + std::to_string(source.size()) + ") line 1 | ",
                  }));
  // The language tag is "c" and the file path is kept exactly as passed.
  EXPECT_EQ(facts.lang, "c");
  EXPECT_EQ(facts.file, "src/net/socket.c");
}

// With an empty source the Module is the only symbol. The cases show these rules: a leading src is
// dropped once ("src/src/a.c" keeps one src), empty segments collapse, only the last extension is
// removed, and a segment that still contains a dot is backquoted.
TEST(CSymbols, NamespacesComeFromThePath) {
  struct Case {
    std::string path;
    std::string module_scip;
  };
  for (const Case& c : std::vector<Case>{{"src/main.c", "vornik . . . main/"},
                                         {"main.c", "vornik . . . main/"},
                                         {"include/api.h", "vornik . . . include/api/"},
                                         {"a//b.h", "vornik . . . a/b/"},
                                         {"x.C", "vornik . . . `x.C`/"},
                                         {"src/src/a.c", "vornik . . . src/a/"},
                                         {"lib/a.h.c", "vornik . . . lib/`a.h`/"}}) {
    FileFacts facts = extract("", c.path);
    // Asserted so that symbols[0] is valid; streaming c.path names the failing case.
    ASSERT_EQ(facts.symbols.size(), 1u) << c.path;
    EXPECT_EQ(facts.symbols[0].id.to_scip_string(), c.module_scip) << c.path;
  }
}

// Only a definition named exactly main gets an entry point, even when static; a prototype, a
// longer name and a function pointer variable named main get none.
TEST(CSymbols, MainIsAnEntryPointOnlyWhenDefined) {
  struct Case {
    std::string source;
    bool is_entry;
  };
  for (const Case& c : std::vector<Case>{{"int main(int argc, char **argv) {}\n", true},
                                         {"static int main(void) {}\n", true},
                                         {"int main(void);\n", false},
                                         {"int mainly(void) {}\n", false},
                                         {"int (*main)(void);\n", false}}) {
    FileFacts facts = extract(c.source);
    // The one declaration plus the Module, which is symbols[1] and never an entry point.
    ASSERT_EQ(facts.symbols.size(), 2u) << c.source;
    EXPECT_EQ(facts.symbols[0].entry_points.size(), c.is_entry ? 1u : 0u) << c.source;
    EXPECT_TRUE(facts.symbols[1].entry_points.empty());
  }
}

// A prototype and a later definition merge into one Function symbol that keeps the prototype's
// signature and span start.
TEST(CSymbols, PrototypeAndDefinitionShareOneIdentifier) {
  FileFacts facts = extract("int f(void);\nint f(void) { return 0; }\n");
  EXPECT_EQ(symbol_rows(facts), (std::vector<std::string>{"Function f Public", "Module unit Public"}));
  EXPECT_EQ(facts.symbols[0].signature, "int f(void)");
  EXPECT_EQ(facts.symbols[0].span.start, 0u);  // the prototype's
  // Both keep their definition bindings, naming the one identifier.
  ASSERT_EQ(facts.bindings.size(), 2u);
  EXPECT_EQ(facts.bindings[0].target, facts.bindings[1].target);
  // 13 is the length of "int f(void);\n", so the second binding starts at the definition.
  EXPECT_EQ(facts.bindings[1].intro, 13u);
}

// Functions and macros whose names start with "Java_", bare "Java_" included, are exported with
// the Jni ABI, even behind the JNIEXPORT and JNICALL words; "Java" without the underscore and the
// variable Java_value are not. The prototype and the definition each give an export of the one
// shared symbol.
TEST(CSymbols, JniExports) {
  FileFacts facts = extract(
      "JNIEXPORT void JNICALL Java_com_example_Native_run(JNIEnv *env);\n"
      "void Java_com_example_Native_run(JNIEnv *env) {}\n"
      "void Java_(void) {}\nvoid Java(void) {}\nint Java_value;\n#define Java_macro(x) x\n");
  std::vector<std::string> exports;
  for (const graph::FfiExport& e : facts.ffi_exports) {
    EXPECT_EQ(e.abi, graph::FfiAbi::Jni);
    exports.push_back(e.export_name + " " + e.symbol.to_scip_string());
  }
  EXPECT_EQ(exports, (std::vector<std::string>{
                         "Java_com_example_Native_run vornik . . . lib/unit/Java_com_example_Native_run().",
                         "Java_com_example_Native_run vornik . . . lib/unit/Java_com_example_Native_run().",
                         "Java_ vornik . . . lib/unit/Java_().",
                         "Java_macro vornik . . . lib/unit/Java_macro!",
                     }));
}

// Inside the guard, the static inline function gives no symbol and no export, yet references are
// still recorded: the call to helper and two reads of the guard name. The Module takes its name,
// api, from the last path segment.
TEST(CSymbols, IncludeGuardedHeaderStillHasReferences) {
  FileFacts facts = extract("#ifndef API_H\n#define API_H\nstatic inline int twice(int v) { return helper(v); }\n#endif\n",
                            "include/api.h");
  EXPECT_EQ(symbol_rows(facts), (std::vector<std::string>{"Module api Public"}));
  EXPECT_TRUE(facts.ffi_exports.empty());
  EXPECT_EQ(roles_and_names(facts), (std::vector<std::string>{"Call helper", "Read API_H", "Read API_H"}));
}

TEST(CSymbols, SignatureOfBytesThatAreNotUtf8IsReplaced) {
  // The byte \xC3 ends the name at "caf", and because the text is not valid UTF-8 the whole
  // signature is replaced by a fixed marker.
  FileFacts facts = extract("int caf\xC3;\n");
  ASSERT_EQ(facts.symbols.size(), 2u);
  EXPECT_EQ(facts.symbols[0].name, "caf");
  EXPECT_EQ(facts.symbols[0].signature, "<invalid utf8>");
}

}  // namespace
}  // namespace vornik::extract
