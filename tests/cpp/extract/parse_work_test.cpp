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
  } cases[] = {{Language::Swift, '#', "A.swift"}, {Language::Shell, '>', "a.sh"}};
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
      // The Dart scanner read template text to the end of the line at each token of a recovery.
      {Language::Dart, std::string(20'000, ':'), "a.dart"},
      {Language::Dart, std::string(20'000, ']'), "a.dart"},
  };
  for (const auto& c : cases) {
    Result<graph::FileFacts> facts = extract(c.lang, c.source, c.path);
    EXPECT_TRUE(facts.has_value()) << c.path << ": " << (facts ? "" : facts.error().text());
  }
}

// Valid code on one long line: the Dart scanner read ahead to the end of the line at each call,
// where a failed reading of the call as a local function recovered.
TEST(ParseWork, LongLinesParseInLinearWork) {
  const Result<graph::FileFacts> facts =
      extract(Language::Dart, "void g() { " + repeat("print(1); ", 4000) + "}\n", "a.dart");
  ASSERT_TRUE(facts.has_value()) << facts.error().text();
  EXPECT_EQ(facts->references.size(), 4000u);
}

// One member with stray quotes and brackets in its type opens a string that runs to the end of
// the file, then ordinary classes: the versions recovering from the error parsed them all in one
// round of the parser, piling up into the thousands, and every reduce tried to merge with each of
// them. The broken class has an error; every other class keeps its facts.
TEST(ParseWork, OneBrokenMemberKeepsTheOtherClasses) {
  const auto widget = [](int i, std::string_view stray_member) {
    const std::string n = std::to_string(i);
    return "class Widget" + n + " extends Base" + n + " implements Face" + n + " {\n  private Map<String, Item" + n +
           "> count" + n + ";\n" + std::string(stray_member) + "  public int run" + n + "(String value, List<Item" + n +
           "> items) {\n    Widget" + n + " local" + n + " = this.helper" + n + "(value);\n    for (Item" + n +
           " item : items) {\n      if (item.size() > 3) { System.out.println(local" + n + ".call" + n +
           "(item)); }\n    }\n    total = total + value.length();\n    return new Widget" + n +
           "().hashCode();\n  }\n  native Widget" + n + " helper" + n + "(String v);\n}\n";
  };
  constexpr int kClasses = 1200;
  std::string source = widget(0, "  native Widg]^iIz-p\"BI)j+rl0`ovOLc#'mO@GWet1 helper1(String v);\n");
  for (int i = 1; i < kClasses; ++i) source += widget(i, "");
  const Result<graph::FileFacts> facts = extract(Language::Java, source, "Gen.java");
  ASSERT_TRUE(facts.has_value()) << facts.error().text();
  int run_methods = 0;
  bool last_class = false;
  for (const graph::Symbol& symbol : facts->symbols) {
    if (symbol.name.starts_with("run")) ++run_methods;
    if (symbol.name == "Widget" + std::to_string(kClasses - 1)) last_class = true;
  }
  EXPECT_GE(run_methods, kClasses - 1);
  EXPECT_TRUE(last_class);
}

}  // namespace
}  // namespace vornik::extract
