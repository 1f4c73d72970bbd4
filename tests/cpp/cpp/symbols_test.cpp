// C++ symbols: namespaces from the path and from namespace definitions, aggregates and their
// members with access, templates, aliases, macros and the main entry point.
#include <algorithm>

#include <gtest/gtest.h>

#include "c/c_fixture.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

// Runs the shared C-family extraction as C++. The default path lib/unit.cpp yields the module id
// "vornik . . . lib/unit/", with the extension dropped, and every expected id below starts with
// it.
FileFacts extract_cpp(std::string_view source, std::string_view path = "lib/unit.cpp") {
  return extract(source, path, Language::Cpp);
}

// One parameterized case. Its name also becomes the test's suffix through the generator lambda at
// the end of the instantiation. Its rows must match facts.symbols in the order the extractor emits
// them.
struct SymbolCase {
  std::string name, source;
  std::vector<std::string> rows;  // "Kind name Visibility scip", without the Module symbol
};

class CppSymbols : public testing::TestWithParam<SymbolCase> {};

// Formats each symbol as kind, name, visibility and SCIP id. It then checks and removes the
// trailing Module row, so each case lists only its own declarations.
TEST_P(CppSymbols, AreDeclarationsMembersAndAliases) {
  const SymbolCase& c = GetParam();
  FileFacts facts = extract_cpp(c.source);
  std::vector<std::string> rows;
  for (const graph::Symbol& symbol : facts.symbols) {
    rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                   std::string(graph::name_of(symbol.visibility)) + " " + symbol.id.to_scip_string());
  }
  // Fatal, so an empty result stops here before rows.back() is read on an empty vector.
  ASSERT_FALSE(rows.empty());
  // The Module symbol is emitted after all the others, so it is always the last row.
  EXPECT_EQ(rows.back(), "Module unit Public vornik . . . lib/unit/");
  rows.pop_back();
  EXPECT_EQ(rows, c.rows);
}

// The cases pin several rules. Data members come out as Static. Members default to Private in a
// class and Public in a struct, and only a field's first declarator is named (x but not y).
// Constructors, destructors and friends inside a class give no symbol. An anonymous namespace adds
// no descriptor. Out-of-class definitions lose their qualifier. File-level static gives Private.
// Object-like macros are Const and function-like ones are Function, both ending in "!". Names with
// characters outside an identifier are backquoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CppSymbols,
    testing::Values(
        SymbolCase{"members_with_access",
                   "class K { int v; public: int get() const; void set(int x) { v = x; } K(); ~K(); "
                   "protected: static int count; private: friend class F; };\n",
                   {"Class K Public vornik . . . lib/unit/K#", "Static v Private vornik . . . lib/unit/K#v.",
                    "Method get Public vornik . . . lib/unit/K#get().", "Method set Public vornik . . . lib/unit/K#set().",
                    "Static count Protected vornik . . . lib/unit/K#count."}},
        SymbolCase{"first_member_declarator_only", "struct P { int x, y; };\n",
                   {"Struct P Public vornik . . . lib/unit/P#", "Static x Public vornik . . . lib/unit/P#x."}},
        SymbolCase{"nested_aggregates",
                   "class Outer { struct Inner { int deep; }; enum class Mode { On }; struct { int anon; } field; "
                   "struct Named { int n; } member; };\n",
                   {"Class Outer Public vornik . . . lib/unit/Outer#",
                    "Struct Inner Public vornik . . . lib/unit/Outer/Inner#",
                    "Static deep Public vornik . . . lib/unit/Outer/Inner#deep.",
                    "Enum Mode Public vornik . . . lib/unit/Outer/Mode#",
                    "Static field Private vornik . . . lib/unit/Outer#field.",
                    "Static member Private vornik . . . lib/unit/Outer#member."}},
        SymbolCase{"namespaces",
                   "namespace geo::shapes { class Circle {}; }\nnamespace { int hidden; }\n"
                   "namespace a { namespace b { void f(); } }\n",
                   {"Class Circle Public vornik . . . lib/unit/geo/shapes/Circle#",
                    "Static hidden Public vornik . . . lib/unit/hidden.", "Function f Public vornik . . . lib/unit/a/b/f()."}},
        SymbolCase{"out_of_class_definitions", "void Shape::draw() {}\nShape::~Shape() {}\n",
                   {"Function draw Public vornik . . . lib/unit/draw().",
                    "Function ~Shape Public vornik . . . lib/unit/`~Shape`()."}},
        // A macro after the declarator (gtest's GTEST_ATTRIBUTE_UNUSED_) is no name: the grammar
        // reads it as a name after an inserted "::", or as the declarator with the name in an ERROR.
        SymbolCase{"macro_after_the_declarator",
                   "static Environment* record_property_env GTEST_ATTRIBUTE_UNUSED_ = AddGlobalTestEnvironment(new Env);\n"
                   "static bool dummy1 GTEST_ATTRIBUTE_UNUSED_ = Check<bool, bool>();\n"
                   "int dummy2 GTEST_ATTRIBUTE_UNUSED_;\nstatic const int* kx MACRO_Y = nullptr;\n",
                   {"Static record_property_env Private vornik . . . lib/unit/record_property_env.",
                    "Static dummy1 Private vornik . . . lib/unit/dummy1.", "Static dummy2 Public vornik . . . lib/unit/dummy2.",
                    "Static kx Private vornik . . . lib/unit/kx."}},
        // A macro before the type (GTEST_API_) gives the same shapes with the pair the other way
        // round: the name after it stays the name.
        SymbolCase{"macro_before_the_type",
                   "GTEST_API_ std::string Join(const char* a) { return a; }\n"
                   "GTEST_API_ WithoutMatchers GetWithoutMatchers() {}\nGTEST_API_ Foo* GetR() {}\nGTEST_API_ Foo kFoo;\n",
                   {"Function Join Public vornik . . . lib/unit/Join().",
                    "Function GetWithoutMatchers Public vornik . . . lib/unit/GetWithoutMatchers().",
                    "Function GetR Public vornik . . . lib/unit/GetR().", "Static kFoo Public vornik . . . lib/unit/kFoo."}},
        SymbolCase{"qualified_names_split_over_lines",
                   "template <class C> bool traits<C>::\n    isctype(C c) const { return true; }\n"
                   "void a::b::\n  c::d() {}\nint A::template f<int>() { return 0; }\n",
                   {"Function isctype Public vornik . . . lib/unit/isctype().",
                    "Function d Public vornik . . . lib/unit/d().", "Function f<int> Public vornik . . . lib/unit/`f<int>`()."}},
        SymbolCase{"operators_and_statics",
                   "bool operator==(const A& a, const A& b);\nstatic int counter;\nstatic void tidy() {}\n",
                   {"Function operator== Public vornik . . . lib/unit/`operator==`().",
                    "Static counter Private vornik . . . lib/unit/counter.",
                    "Function tidy Private vornik . . . lib/unit/tidy()."}},
        SymbolCase{"templates",
                   "template<typename T> class Box { T item; };\ntemplate<typename T> T twice(T v) { return v; }\n"
                   "template<typename T> using Vec = std::vector<T>;\ntemplate<typename T> template<typename U> void nested();\n",
                   {"Class Box Public vornik . . . lib/unit/Box#", "Static item Private vornik . . . lib/unit/Box#item.",
                    "Function twice Public vornik . . . lib/unit/twice().", "TypeAlias Vec Public vornik . . . lib/unit/Vec#"}},
        SymbolCase{"aliases", "using Text = std::string;\ntypedef std::vector<int> Row;\ntypedef struct Pt { int x; } Point;\n",
                   {"TypeAlias Text Public vornik . . . lib/unit/Text#", "TypeAlias Row Public vornik . . . lib/unit/Row#",
                    "Struct Pt Public vornik . . . lib/unit/Pt#", "Static x Public vornik . . . lib/unit/Pt#x.",
                    "TypeAlias Point Public vornik . . . lib/unit/Point#"}},
        SymbolCase{"declaration_with_aggregate_type", "struct S { int x; } s, *ps;\nstruct S t;\n",
                   {"Struct S Public vornik . . . lib/unit/S#", "Static x Public vornik . . . lib/unit/S#x.",
                    "Static s Public vornik . . . lib/unit/s.", "Static ps Public vornik . . . lib/unit/ps.",
                    "Static t Public vornik . . . lib/unit/t."}},
        SymbolCase{"macros", "#define MAX 10\n#define SQ(x) ((x) * (x))\n",
                   {"Const MAX Public vornik . . . lib/unit/MAX!", "Function SQ Public vornik . . . lib/unit/SQ!"}},
        SymbolCase{"not_entered", "extern \"C\" { int c_api(); }\n#ifdef X\nint guarded;\n#endif\n"
                                  "void f() { int local; class Local {}; }\n",
                   {"Function f Public vornik . . . lib/unit/f()."}}),
    [](const auto& info) { return info.param.name; });

// A preprocessor line after "::" (as libstdc++'s deque.tcc writes its members) is not part of
// the name: names are the name nodes' own text.
TEST(CppSymbols, NamesHoldNoLineBreaksOrPreprocessorText) {
  // The qualified name is split by #if/#else/#endif lines between "deque<T>::" and the member
  // name, so a name built from the raw text would carry line breaks and directives.
  FileFacts facts = extract_cpp(
      "template <typename T> typename deque<T>::iterator\ndeque<T>::\n#if __cplusplus >= 201103L\n"
      "    insert(const_iterator p)\n#else\n    insert(iterator p)\n#endif\n{ return p; }\n");
  std::vector<std::string> names;
  for (const graph::Symbol& symbol : facts.symbols) {
    // A space, tab, newline or '#' in any name would mean text between the name nodes leaked into
    // it; the streamed symbol.name says which one.
    EXPECT_EQ(symbol.name.find_first_of(" \t\n#"), std::string::npos) << symbol.name;
    names.push_back(symbol.name);
  }
  // Only asks that insert appears at least once, since both preprocessor branches hold a
  // declarator.
  EXPECT_NE(std::find(names.begin(), names.end(), "insert"), names.end());
}

// Inside a namespace, `MACRO T* f()` reads as `T :: * f()`: the declarator after the last "::"
// names, not its text.
TEST(CppSymbols, ADeclaratorAfterAScopeNames) {
  // GTEST_API_ before the return type inside a namespace makes the grammar read the macro and the
  // type as a scope. The pointer and reference declarators after it must still give the function
  // names.
  FileFacts facts = extract_cpp(
      "namespace testing {\nGTEST_API_ FailureReporterInterface* GetFailureReporter() { return 0; }\n"
      "GTEST_API_ Foo& GetRef();\n}\n");
  std::vector<std::string> rows;
  for (const graph::Symbol& symbol : facts.symbols) rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name);
  // The namespace itself yields no symbol; it only adds "testing" to the ids, so the Module row
  // follows the two functions.
  EXPECT_EQ(rows, (std::vector<std::string>{"Function GetFailureReporter", "Function GetRef", "Module unit"}));
}

TEST(CppSymbols, NestedAggregateIsPublicAndSitsUnderItsOwner) {
  // The path src/lib/c.hpp drops its leading src/ and extension, giving lib/c/. D sits under C as
  // "C/D#", a path descriptor rather than a member one. D is Public even though it follows
  // private:, while m inside D takes the class default Private.
  FileFacts facts = extract_cpp("namespace n { class C { private: class D { void m(); }; }; }\n", "src/lib/c.hpp");
  std::vector<std::string> rows;
  for (const graph::Symbol& symbol : facts.symbols) {
    rows.push_back(std::string(graph::name_of(symbol.visibility)) + " " + symbol.id.to_scip_string());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Public vornik . . . lib/c/n/C#", "Public vornik . . . lib/c/n/C/D#",
                                            "Private vornik . . . lib/c/n/C/D#m().", "Public vornik . . . lib/c/"}));
}

// Four definitions named main, three of them in classes or namespaces or with parameters, check
// which count as the entry point.
TEST(CppSymbols, MainIsAnEntryPointWhereverDefined) {
  FileFacts facts = extract_cpp("namespace app { int main() { return 0; } }\nint main(int argc, char** argv) {}\n"
                                "int main();\nstruct S { int main() { return 1; } };\n");
  std::vector<std::string> rows;
  for (const graph::Symbol& symbol : facts.symbols) {
    rows.push_back(symbol.id.to_scip_string() + (symbol.entry_points.empty() ? "" : " Main"));
  }
  // Both the namespaced and the global main are marked Main. The global definition and its
  // prototype together leave a single row. The member S::main is a method and gets no entry point.
  EXPECT_EQ(rows, (std::vector<std::string>{"vornik . . . lib/unit/app/main(). Main", "vornik . . . lib/unit/main(). Main",
                                            "vornik . . . lib/unit/S#", "vornik . . . lib/unit/S#main().",
                                            "vornik . . . lib/unit/"}));
}

// Empty sources, so the only symbol is the Module, whose id comes from the path alone.
TEST(CppSymbols, NamespacesComeFromThePath) {
  struct Case {
    std::string path;
    std::string module_scip;
  };
  // .hpp, .cc, .hh, .cxx and .hxx are all stripped. widget.CPP keeps its upper-case extension, and
  // the dot forces backquotes around the whole descriptor.
  for (const Case& c : std::vector<Case>{{"src/lib/circle.hpp", "vornik . . . lib/circle/"},
                                         {"widget.CPP", "vornik . . . `widget.CPP`/"},
                                         {"a/b.cc", "vornik . . . a/b/"},
                                         {"a/b.hh", "vornik . . . a/b/"},
                                         {"x.cxx", "vornik . . . x/"},
                                         {"y.hxx", "vornik . . . y/"}}) {
    FileFacts facts = extract_cpp("", c.path);
    ASSERT_EQ(facts.symbols.size(), 1u) << c.path;
    EXPECT_EQ(facts.symbols[0].id.to_scip_string(), c.module_scip) << c.path;
  }
}

// One class with one pure virtual method checks spans, signatures, line numbers and bindings on
// the smallest input that has a member.
TEST(CppSymbols, SpansSignaturesAndNoExports) {
  const std::string source = "class Shape {\n public:\n  virtual double area() const = 0;\n};\n";
  FileFacts facts = extract_cpp(source);
  ASSERT_EQ(facts.symbols.size(), 3u);
  EXPECT_EQ(facts.symbols[0].signature, "class Shape");
  EXPECT_EQ(facts.symbols[0].span.start, 0u);
  // The source ends "};\n", so size() - 2 is the offset of ';'. The class span is half-open and
  // stops after '}', leaving out the semicolon.
  EXPECT_EQ(facts.symbols[0].span.end, source.size() - 2);
  EXPECT_EQ(facts.symbols[1].name, "area");
  EXPECT_EQ(facts.symbols[1].kind, graph::SymbolKind::Method);
  // The method's signature is its declaration text without the closing ';'. The class signature
  // stops before the body.
  EXPECT_EQ(facts.symbols[1].signature, "virtual double area() const = 0");
  // Lines are 1-based: area is declared on the third line of the source.
  EXPECT_EQ(facts.symbols[1].line, 3u);
  EXPECT_EQ(facts.lang, "cpp");
  EXPECT_TRUE(facts.ffi_exports.empty());
  // The members' definition bindings lie in the Module scope like every other.
  ASSERT_EQ(facts.bindings.size(), 2u);
  // bindings[0] is Shape and bindings[1] is area; both sit in scope 0, the Module.
  EXPECT_EQ(facts.bindings[1].scope, 0u);
}

}  // namespace
}  // namespace vornik::extract
