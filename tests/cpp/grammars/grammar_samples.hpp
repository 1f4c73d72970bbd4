// A small, valid sample per pinned grammar, and a comment in its syntax, for the grammar tests.
#pragma once

#include <ostream>
#include <string>

namespace vornik::testing_samples {

// Each case drives every grammar test. The tests look up `name` with find_grammar and also use it
// as the test's parameter name. `source` must parse with no error node and at least one named
// child. The cursor walk puts `comment` before every third of 64 copies of `source`, so it ends in
// a newline to keep the next copy on its own line.
struct GrammarCase {
  std::string name;
  std::string source;
  std::string comment;  // a line the grammar reads as a comment (an extra node)
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter in a
// failure message. Printing only the name keeps those messages short and leaves out the multi-line
// source.
inline void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

// The entries must match the grammar table's names one to one. EveryGrammarHasASample checks this
// both by name and by count, so a duplicate name or a missing grammar fails. Each name becomes a
// test name suffix, so it may hold only letters, digits and underscores. As an inline variable,
// the array has one definition shared by every test file that includes this header.
inline const GrammarCase kGrammarSamples[] = {
    {"bash", "for f in *.txt; do\n  echo \"$f\" | wc -l\ndone\n",
     "# note\n"},
    {"c", "#include <stdio.h>\nstatic int add(int a, int b) { return a + b; }\n",
     "/* note */\n"},
    {"c_sharp", "namespace App { public class Greeter { public string Hi() => \"hi\"; } }\n",
     "// note\n"},
    {"cpp", "template <class T> struct Box { T value; };\nint main() { Box<int> b{1}; return b.value; }\n",
     "// note\n"},
    {"dart", "import 'dart:math';\nclass Point { final int x; const Point(this.x); int twice() => x * 2; }\n",
     "// note\n"},
    {"go", "package main\n\nimport \"fmt\"\n\nfunc main() { fmt.Println(\"hi\") }\n",
     "// note\n"},
    {"hcl", "resource \"aws_s3_bucket\" \"b\" {\n  bucket = \"name\"\n  tags = { env = var.env }\n}\n",
     "# note\n"},
    {"java", "package a.b;\npublic class Main { public static void main(String[] args) { run(); } }\n",
     "/* note */\n"},
    {"kotlin", "package app\n\nfun main() {\n    val xs = listOf(1, 2)\n    println(xs.map { it * 2 })\n}\n",
     "// note\n"},
    {"lua", "local function add(a, b)\n  return a + b\nend\nprint(add(1, 2))\n",
     "-- note\n"},
    {"luau", "local function add(a: number, b: number): number\n  return a + b\nend\n",
     "-- note\n"},
    {"pascal", "program Hello;\nbegin\n  WriteLn('Hello');\nend.\n",
     "{ note }\n"},
    {"php", "<html><?php function greet($name) { echo \"Hi $name\"; } greet('x'); ?></html>\n",
     "<!-- note -->\n"},
    {"python", "import os\n\n@cache\ndef load(path: str) -> bytes:\n    return open(path).read()\n",
     "# note\n"},
    {"ruby", "class Greeter\n  def hi(name)\n    puts \"hi #{name}\"\n  end\nend\n",
     "# note\n"},
    {"rust", "use std::fmt;\nfn main() {\n    let v: Vec<i32> = vec![1, 2];\n    println!(\"{:?}\", v);\n}\n",
     "// note\n"},
    // Scala 0.26.13: a brace-less `for` whose body starts with `def`, and a capture-checked self
    // type, are parse errors to 0.26.0.
    {"scala", "object Main {\n  def main(args: Array[String]): Unit = println(\"hi\")\n"
              "  def run() =\n    for (u <- us)\n      def show(x: Int) = x\n      show(u)\n}\n"
              "class Iter:\n  self: Iter^ =>\n",
     "// note\n"},
    {"solidity", "pragma solidity ^0.8.0;\ncontract Token { function total() public view returns (uint) { return 1; } }\n",
     "// note\n"},
    {"sql", "SELECT id, name FROM users WHERE id = 1;\n",
     "-- note\n"},
    {"svelte", "<script>\n  let count = 0;\n</script>\n<button on:click={() => count++}>{count}</button>\n",
     "<!-- note -->\n"},
    // Swift 0.7.4: a `#_sourceLocation` default is a parse error to 0.7.3.
    {"swift", "import Foundation\nstruct Point { var x: Int }\nfunc main() { print(Point(x: 1)) }\n"
              "func check(at location: SourceLocation = #_sourceLocation) {}\n",
     "// note\n"},
    {"tsx", "export function App(): JSX.Element { return <div className=\"a\">{1}</div>; }\n",
     "// note\n"},
    {"typescript", "interface A { x: number }\nexport const f = (a: A): number => a.x;\n",
     "// note\n"},
};

}  // namespace vornik::testing_samples
