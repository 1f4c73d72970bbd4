// Inputs whose parse once took time growing with the square of their length (or looping in error
// recovery): each gives its facts or the parse error. The runtime counts the work a parse really
// does and error recovery reads a parse-table row once (grammars/patches/tree-sitter); the budget
// in ts.cpp then ends a parse that would not finish. Times are in bench/parse_scaling_bench.cpp.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"

namespace vornik::extract {
namespace {

Result<graph::FileFacts> extract(Language lang, std::string_view source, std::string_view path) {
  return extract_file_with_bindings(lang, source, path, {});
}

std::string repeat(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// Recovery from these loops without reading input; the budget ends it.
TEST(ParseWork, RecoveryThatDoesNotAdvanceEndsInTheParseError) {
  const std::string bracket_lines = "[" + std::string(30, '\n') + "}";
  const std::string tabs = "(\"\",[" + std::string(610, '\t') + "}";
  for (const auto& [source, path] : {std::pair{bracket_lines, "a.js"}, {bracket_lines, "a.ts"},
                                     {bracket_lines, "a.tsx"}, {tabs, "a.js"}}) {
    const Language lang = std::string_view(path).ends_with(".js") ? Language::JavaScript : Language::TypeScript;
    Result<graph::FileFacts> facts = extract(lang, source, path);
    ASSERT_FALSE(facts.has_value()) << path;
    EXPECT_EQ(facts.error().kind(), VornikError::Kind::Parse) << path;
  }
}

// A 20 KB run of one character no token starts with: each is skipped after the lexers scanned
// ahead from it, inside one lexer call that now asks the budget too.
TEST(ParseWork, ARunOfOneCharacterEndsInTheParseError) {
  const struct {
    Language lang;
    char character;
    std::string_view path;
  } cases[] = {{Language::Swift, '#', "A.swift"}, {Language::Dart, ':', "a.dart"}, {Language::Shell, '>', "a.sh"}};
  for (const auto& c : cases) {
    Result<graph::FileFacts> facts = extract(c.lang, std::string(20'000, c.character), c.path);
    ASSERT_FALSE(facts.has_value()) << c.path;
    EXPECT_EQ(facts.error().kind(), VornikError::Kind::Parse) << c.path;
  }
}

// Many errors, each recovered from in a bounded number of steps: the facts come back.
TEST(ParseWork, ManyErrorsStillGiveFacts) {
  std::string dotted = "SELECT a";
  for (int i = 0; i < 2000; ++i) dotted += ".a";
  std::string nested_template = "x";
  for (int i = 0; i < 2000; ++i) nested_template = "\"${" + nested_template + "}\"";
  const struct {
    Language lang;
    std::string source;
    std::string_view path;
  } cases[] = {
      {Language::Sql, dotted + ";\n", "a.sql"},
      {Language::Java, "class A { void f() {} }\n" + repeat(std::string(5000, '"') + "\n", 2), "A.java"},
      {Language::JavaScript, "function f() {}\n" + repeat(std::string(1000, '\'') + "\n", 3), "a.jsx"},
      {Language::Hcl, "a = " + nested_template + "\n", "main.tf"},
  };
  for (const auto& c : cases) {
    Result<graph::FileFacts> facts = extract(c.lang, c.source, c.path);
    EXPECT_TRUE(facts.has_value()) << c.path << ": " << (facts ? "" : facts.error().text());
  }
}

// One member with stray quotes and brackets in its type, then ordinary classes: the parser's
// stack versions pile up into the thousands and every reduce tries to merge with each of them,
// so the parse took time growing with the square of the classes after it. Those merges count
// against the budget now.
TEST(ParseWork, VersionsPilingUpEndInTheParseError) {
  const auto widget = [](int i, std::string_view stray_member) {
    const std::string n = std::to_string(i);
    return "class Widget" + n + " extends Base" + n + " implements Face" + n + " {\n  private Map<String, Item" + n +
           "> count" + n + ";\n" + std::string(stray_member) + "  public int run" + n + "(String value, List<Item" + n +
           "> items) {\n    Widget" + n + " local" + n + " = this.helper" + n + "(value);\n    for (Item" + n +
           " item : items) {\n      if (item.size() > 3) { System.out.println(local" + n + ".call" + n +
           "(item)); }\n    }\n    total = total + value.length();\n    return new Widget" + n +
           "().hashCode();\n  }\n  native Widget" + n + " helper" + n + "(String v);\n}\n";
  };
  std::string source = widget(0, "  native Widg]^iIz-p\"BI)j+rl0`ovOLc#'mO@GWet1 helper1(String v);\n");
  for (int i = 1; i < 300; ++i) source += widget(i, "");
  Result<graph::FileFacts> facts = extract(Language::Java, source, "Gen.java");
  ASSERT_FALSE(facts.has_value());
  EXPECT_EQ(facts.error().kind(), VornikError::Kind::Parse);
}

}  // namespace
}  // namespace vornik::extract
