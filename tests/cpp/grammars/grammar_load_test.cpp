// Every pinned grammar loads into the runtime and parses a small, valid sample cleanly: catches
// a grammar missing from the build, an ABI the runtime refuses, or a broken scanner link.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "tools/grammar_table.hpp"

namespace {

struct GrammarCase {
  std::string name;
  std::string source;
};

void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

class GrammarLoad : public testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarLoad, ParsesASampleWithoutErrors) {
  const GrammarCase& c = GetParam();
  const auto* grammar = vornik::tools::find_grammar(c.name);
  ASSERT_NE(grammar, nullptr) << "no grammar " << c.name;
  const TSLanguage* language = grammar->language();
  ASSERT_NE(language, nullptr);

  const uint32_t abi = ts_language_abi_version(language);
  EXPECT_GE(abi, 13u);
  EXPECT_LE(abi, 15u);

  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ASSERT_TRUE(ts_parser_set_language(parser.get(), language));
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, c.source.data(), static_cast<uint32_t>(c.source.size())),
      ts_tree_delete);
  ASSERT_NE(tree, nullptr);
  TSNode root = ts_tree_root_node(tree.get());
  char* sexp = ts_node_string(root);
  const std::string printed = sexp;
  std::free(sexp);
  EXPECT_FALSE(ts_node_has_error(root)) << printed;
  EXPECT_GT(ts_node_named_child_count(root), 0u) << printed;
}

const GrammarCase kCases[] = {
    {"bash", "for f in *.txt; do\n  echo \"$f\" | wc -l\ndone\n"},
    {"c", "#include <stdio.h>\nstatic int add(int a, int b) { return a + b; }\n"},
    {"c_sharp", "namespace App { public class Greeter { public string Hi() => \"hi\"; } }\n"},
    {"cpp", "template <class T> struct Box { T value; };\nint main() { Box<int> b{1}; return b.value; }\n"},
    {"dart", "import 'dart:math';\nclass Point { final int x; const Point(this.x); int twice() => x * 2; }\n"},
    {"go", "package main\n\nimport \"fmt\"\n\nfunc main() { fmt.Println(\"hi\") }\n"},
    {"hcl", "resource \"aws_s3_bucket\" \"b\" {\n  bucket = \"name\"\n  tags = { env = var.env }\n}\n"},
    {"java", "package a.b;\npublic class Main { public static void main(String[] args) { run(); } }\n"},
    {"kotlin", "package app\n\nfun main() {\n    val xs = listOf(1, 2)\n    println(xs.map { it * 2 })\n}\n"},
    {"lua", "local function add(a, b)\n  return a + b\nend\nprint(add(1, 2))\n"},
    {"luau", "local function add(a: number, b: number): number\n  return a + b\nend\n"},
    {"pascal", "program Hello;\nbegin\n  WriteLn('Hello');\nend.\n"},
    {"php", "<html><?php function greet($name) { echo \"Hi $name\"; } greet('x'); ?></html>\n"},
    {"python", "import os\n\n@cache\ndef load(path: str) -> bytes:\n    return open(path).read()\n"},
    {"ruby", "class Greeter\n  def hi(name)\n    puts \"hi #{name}\"\n  end\nend\n"},
    {"rust", "use std::fmt;\nfn main() {\n    let v: Vec<i32> = vec![1, 2];\n    println!(\"{:?}\", v);\n}\n"},
    {"scala", "object Main {\n  def main(args: Array[String]): Unit = println(\"hi\")\n}\n"},
    {"solidity", "pragma solidity ^0.8.0;\ncontract Token { function total() public view returns (uint) { return 1; } }\n"},
    {"sql", "SELECT id, name FROM users WHERE id = 1;\n"},
    {"svelte", "<script>\n  let count = 0;\n</script>\n<button on:click={() => count++}>{count}</button>\n"},
    {"swift", "import Foundation\nstruct Point { var x: Int }\nfunc main() { print(Point(x: 1)) }\n"},
    {"tsx", "export function App(): JSX.Element { return <div className=\"a\">{1}</div>; }\n"},
    {"typescript", "interface A { x: number }\nexport const f = (a: A): number => a.x;\n"},
};

INSTANTIATE_TEST_SUITE_P(AllGrammars, GrammarLoad, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The runtime is the 0.26 series pinned in grammars/Cargo.toml: containing ranges on a query
// cursor came with 0.26, so this does not build against an older runtime.
TEST(GrammarTable, RuntimeIsTheTwentySixSeries) {
  EXPECT_EQ(TREE_SITTER_LANGUAGE_VERSION, 15);
  EXPECT_EQ(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION, 13);
  std::unique_ptr<TSQueryCursor, decltype(&ts_query_cursor_delete)> cursor(ts_query_cursor_new(),
                                                                           ts_query_cursor_delete);
  EXPECT_TRUE(ts_query_cursor_set_containing_byte_range(cursor.get(), 0, 10));
}

TEST(GrammarTable, EveryGrammarHasASample) {
  std::set<std::string_view> sampled;
  for (const GrammarCase& c : kCases) sampled.insert(c.name);
  for (const auto& entry : vornik::tools::kGrammars) EXPECT_TRUE(sampled.contains(entry.name)) << entry.name;
  EXPECT_EQ(sampled.size(), vornik::tools::kGrammars.size());
}

}  // namespace
