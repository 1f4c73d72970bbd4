// An unclosed long string or comment runs to the end of the file (grammars/patches/tree-sitter-lua
// and -luau), so what comes before it keeps its facts and a run of `[` is read once, not once per
// bracket.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"

namespace vornik::extract {
namespace {

std::vector<std::string> symbol_names(Language lang, std::string_view source, std::string_view path) {
  Result<graph::FileFacts> facts = extract_file_with_bindings(lang, source, path, {});
  if (!facts) {
    ADD_FAILURE() << facts.error().text();
    return {};
  }
  std::vector<std::string> names;
  for (const graph::Symbol& symbol : facts->symbols) names.push_back(symbol.name);
  return names;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(LuaUnclosedLongBracket, RunsToTheEndOfTheFile) {
  for (const auto& [lang, path] : {std::pair{Language::Lua, "a.lua"}, {Language::Luau, "a.luau"}}) {
    for (std::string_view tail : {"local s = [[abc\nfunction g() end\n", "--[==[ abc\nfunction g() end\n",
                                  "local s = [[a \0 b"}) {
      const std::string source = "function f() end\n" + std::string(tail);
      const std::vector<std::string> names = symbol_names(lang, source, path);
      EXPECT_TRUE(has(names, "f")) << path << ": " << tail;
      EXPECT_FALSE(has(names, "g")) << path << ": " << tail;
    }
    // Closed brackets are unchanged.
    const std::vector<std::string> names =
        symbol_names(lang, "local s = [[x]] .. [==[y]==]\n--[[ c ]]\nfunction g() end\n", path);
    EXPECT_TRUE(has(names, "g")) << path;
  }
}

TEST(LuaUnclosedLongBracket, CodeAfterAnErrorKeepsItsFacts) {
  // Error recovery must not read string content to the end of the file.
  for (const auto& [lang, path] : {std::pair{Language::Lua, "a.lua"}, {Language::Luau, "a.luau"}}) {
    const std::vector<std::string> names = symbol_names(lang, "x = {\nfunction k() end\nlocal z = 3\n", path);
    EXPECT_TRUE(has(names, "z")) << path;
  }
}

TEST(LuaUnclosedLongBracket, ARunOfOpenersGivesFacts) {
  const std::string source = "function f() end\n" + std::string(50'000, '[');
  EXPECT_TRUE(has(symbol_names(Language::Lua, source, "a.lua"), "f"));
  EXPECT_TRUE(has(symbol_names(Language::Luau, source, "a.luau"), "f"));
}

}  // namespace
}  // namespace vornik::extract
