// The grammars' scanners read a name, a tag or a delimiter whole: a keyword followed by more of a
// name (`_`, digits, letters past ASCII) is that name, and a character past ASCII is never cut to
// the byte that happens to be its low one. The same under "C" and "C.UTF-8": the scanners ask
// grammars/scanners/scanner_chars.h, not the C library's locale.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/dispatch.hpp"
#include "extract/ts.hpp"
#include "tools/grammar_table.hpp"

namespace {

using vornik::Language;

// Runs `body` once under each locale the machine has, the caller's put back after.
template <class Body>
void under_each_locale(Body body) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const char* name : {"C", "C.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) == nullptr) continue;
    SCOPED_TRACE(std::string("LC_CTYPE=") + name);
    body();
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

struct WordCase {
  Language lang;
  std::string path;
  std::string what;
  std::string text;
  std::vector<std::string> symbols;  // declared
  std::vector<std::string> calls;    // called
  std::vector<std::string> absent;   // no symbol: text inside a literal
};

std::vector<WordCase> word_cases() {
  return {
      {Language::Kotlin, "a.kt", "names that begin with a keyword",
       "fun f() {\n    val x = a\n    else_x()\n    as_list()\n    in1()\n    el\u0173e()\n}\n", {"f"},
       {"else_x", "as_list", "in1", "el\u0173e"}, {}},
      {Language::Swift, "a.swift", "names that begin with a keyword",
       "switch x {\ncase 1:\n    a()\n    default_x()\ndefault:\n    b()\n}\nfunc f() {\n    let x = a\n"
       "    where_x()\n    as\u00edncrono()\n}\n",
       {"f"}, {"default_x", "where_x", "as\u00edncrono"}, {}},
      {Language::TypeScript, "a.ts", "methods whose names begin with `in`",
       "class A {\n  n = 1\n  in_x() {}\n  m = 2\n  instanceof$() {}\n  k = 3\n  in\u00fatil() {}\n}\n",
       {"A", "in_x", "instanceof$", "in\u00fatil"}, {}, {}},
      {Language::CSharp, "a.cs", "a no-break space before a raw string",
       "class A { string s =\u00a0\"\"\"\n  void Inner() {}\n  \"\"\"; void After() {} }\n", {"After"}, {}, {"Inner"}},
      {Language::Svelte, "a.svelte", "a component name with `_`",
       "<My_Comp>text</My_Comp>\n<script>function after() {}</script>\n", {"after"}, {}, {}},
      {Language::Svelte, "a.svelte", "a tag whose letter's low byte is `s`",  // U+0173
       "<\u0173cript>let inner = 1</\u0173cript>\n<script>function after() {}</script>\n", {"after"}, {}, {"inner"}},
      {Language::Svelte, "a.svelte", "an end tag of a letter whose upper case is `S`",  // U+017F
       "<style>a {} </\u017ftyle> b {}</style>\n<script>function after() {}</script>\n", {"after"}, {}, {}},
      {Language::Svelte, "a.svelte", "an end tag of a letter whose upper case cut to a byte is `R`",  // U+0153
       "<script>let x = 1 // </sc\u0153ipt>\nfunction after() {}</script>\n", {"x", "after"}, {}, {}},
      // A byte the runtime cannot decode is kept in a heredoc's word as U+FFFD: the same byte ends it.
      {Language::Shell, "a.sh", "a heredoc word holding an invalid byte",
       "cat <<A\xFF\xFF" "B\ninside_marker() { :; }\nA\xFF\xFF" "B\nafter() { :; }\n", {"after"}, {}, {"inside_marker"}},
      {Language::Ruby, "a.rb", "a quoted heredoc word holding an invalid byte",
       "x = <<\"A\xFF" "B\"\ndef inside_marker; end\nA\xFF" "B\ndef after; end\n", {"after"}, {}, {"inside_marker"}},
      {Language::Sql, "a.sql", "dollar tags whose letters share their low byte",  // U+0100, U+0200
       "SELECT $\u0100$ a $\u0200$; CREATE TABLE inner (x int); $\u0100$;\nCREATE TABLE after (y int);\n",
       {"after"}, {}, {"inner"}},
  };
}

TEST(ScannerWords, ANameOrTagIsReadWhole) {
  for (const WordCase& c : word_cases()) {
    SCOPED_TRACE(c.path + ", " + c.what);
    under_each_locale([&] {
      auto facts = vornik::extract::extract_file_with_bindings(c.lang, c.text, c.path, {});
      ASSERT_TRUE(facts) << facts.error().text();
      std::vector<std::string> symbols, calls;
      for (const auto& symbol : facts->symbols) symbols.push_back(symbol.name);
      for (const auto& ref : facts->references) {
        if (ref.role == vornik::graph::RefRole::Call) calls.push_back(ref.name);
      }
      const auto has = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
      };
      for (const std::string& name : c.symbols) EXPECT_TRUE(has(symbols, name)) << "no symbol " << name;
      for (const std::string& name : c.calls) EXPECT_TRUE(has(calls, name)) << "no call of " << name;
      for (const std::string& name : c.absent) EXPECT_FALSE(has(symbols, name)) << "a symbol " << name;
    });
  }
}

struct TreeCase {
  std::string grammar;
  std::string what;
  std::string text;
  std::string node;  // a node the right reading has
};

// Readings the facts do not show: the syntax tree has no error and holds the node.
TEST(ScannerWords, TheTreeReadsTheLanguagesWay) {
  const TreeCase cases[] = {
      {"rust", "a method named with `_` on an integer", "fn f() { let x = 1._x(); }\n", "(field_expression"},
      {"kotlin", "a template of a name that begins with `_`", "val s = \"\"\"$_x\"\"\"\n", "(interpolation"},
      {"typescript", "a no-break space before a line end", "let x = a\u00a0\ng()\n", "(expression_statement"},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.grammar + ", " + c.what);
    under_each_locale([&] {
      std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
      ASSERT_TRUE(ts_parser_set_language(parser.get(), vornik::tools::find_grammar(c.grammar)->language()));
      std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
          ts_parser_parse_string(parser.get(), nullptr, c.text.data(), static_cast<uint32_t>(c.text.size())),
          ts_tree_delete);
      ASSERT_NE(tree, nullptr);
      const TSNode root = ts_tree_root_node(tree.get());
      char* printed = ts_node_string(root);
      const std::string sexp = printed;
      vornik::ts::runtime_free(printed);
      EXPECT_FALSE(ts_node_has_error(root)) << sexp;
      EXPECT_NE(sexp.find(c.node), std::string::npos) << sexp;
    });
  }
}

}  // namespace
