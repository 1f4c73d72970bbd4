// An extraction frees every block of the parser's runtime and scanners before it returns, so that
// the memory they were cut from goes back to the process for the next call, on any thread, and
// nothing of one call stays in its thread.
#include <gtest/gtest.h>

#include <string>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {
namespace {

struct Sample {
  const char* path;
  const char* text;
};

// A file each front end reads whole, with what the thread keeps for a call: SQL in a string (a
// kept parser and cursor), a Svelte script (an extraction inside the extraction).
const Sample kSamples[] = {
    {"a.rs", "fn main() { helper(1); sqlx::query(\"SELECT a FROM t\"); }\nfn helper(x: i32) {}\n"},
    {"a.ts", "function main() { helper(1); knex.raw('SELECT a FROM t'); }\nfunction helper(x: number) {}\n"},
    {"a.js", "function main() { helper(1); }\nfunction helper(x) {}\n"},
    {"a.py", "def main(cur):\n    cur.execute(\"SELECT a FROM t JOIN u ON t.id = u.id\")\n    helper(1)\n"},
    {"a.go", "package a\n\nfunc main() { helper(1) }\n\nfunc helper(x int) {}\n"},
    {"a.sh", "main() { helper 1; }\nhelper() { cat <<EOF\n$1\nEOF\n}\n"},
    {"a.c", "void helper(int x) {}\nint main(void) { helper(1); return 0; }\n"},
    {"a.cpp", "void helper(int x) {}\nint main() { helper(1); return R\"x(raw)x\"[0]; }\n"},
    {"A.java", "class A { void main() { helper(1); } void helper(int x) {} }\n"},
    {"a.rb", "def main\n  helper(<<~TEXT)\n    body\n  TEXT\nend\n"},
    {"a.php", "<?php\nfunction main() { helper(<<<EOT\nbody\nEOT); }\nfunction helper($x) {}\n"},
    {"a.swift", "func main() { helper(1) }\nfunc helper(_ x: Int) {}\n"},
    {"a.kt", "fun main() { helper(\"${1}\") }\nfun helper(x: String) {}\n"},
    {"a.sol", "contract A { function main() public { helper(1); } function helper(uint x) public {} }\n"},
    {"a.sql", "CREATE TABLE users (id INT);\nSELECT id FROM users;\n"},
    {"a.tf", "resource \"aws_instance\" \"web\" {\n  ami = var.ami\n  data = <<EOT\n${var.x}\nEOT\n}\n"},
    {"a.cs", "class A { void Main() { Helper($\"{1}\"); } void Helper(string x) {} }\n"},
    {"a.scala", "object A { def main(): Unit = helper(s\"${1}\")\n  def helper(x: String): Unit = () }\n"},
    {"a.dart", "void main() { helper('${1}'); }\nvoid helper(String x) {}\n"},
    {"a.lua", "local function helper(x) end\nfunction main() helper([[1]]) end\n"},
    {"a.luau", "local function helper(x: number) end\nfunction main() helper(1) end\n"},
    {"a.pas", "program A;\nprocedure Helper(x: Integer); begin end;\nbegin Helper(1); end.\n"},
    {"a.svelte", "<script>\nfunction main() { helper(1); }\nfunction helper(x) {}\n</script>\n<p>{main()}</p>\n"},
};

TEST(RuntimeBlocks, AreAllFreedWhenAnExtractionEnds) {
  const BindingRules rules = BindingRules::with_defaults();
  for (const Sample& sample : kSamples) {
    const std::optional<Language> lang = Language::from_path(sample.path);
    ASSERT_TRUE(lang) << sample.path;
    for (int call = 0; call < 2; ++call) {  // the first compiles the language's queries
      EXPECT_TRUE(extract_file_with_bindings(*lang, sample.text, sample.path, rules)) << sample.path;
      EXPECT_EQ(ts::runtime_blocks_in_use(), 0u) << sample.path << ", call " << call;
    }
  }
}

}  // namespace
}  // namespace vornik::extract
