// What ends a parse that would not: an external scanner that loops at the end of the input, where
// an advance does not move, is left by the runtime (grammars/patches/tree-sitter), and a parse
// that holds more memory than its bound, or than the process can get, is abandoned
// (src/extract/ts.cpp). Each ends in no tree, as the work budget does.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/ts.hpp"

#include VORNIK_TS_LANGUAGE_HEADER

namespace vornik::ts {
namespace {

// The Kotlin grammar with its scan replaced by the loop shape that once hung the real Kotlin
// scanner on a file ending in an annotation: it skips to the next newline, and at the end of the
// input there is none (the lookahead stays 0). It hangs on a runtime without the guard.
bool skip_to_newline(void*, TSLexer* lexer, const bool*) {
  while (lexer->lookahead != '\n') lexer->advance(lexer, true);
  return false;
}

const TSLanguage* kotlin_with_looping_scanner() {
  static const TSLanguage language = [] {
    // A grammar of ABI 14 has none of the fields version 15 added at the end: they stay empty.
    const TSLanguage* kotlin = tree_sitter_kotlin();
    TSLanguage copy{};
    std::memcpy(&copy, kotlin, kotlin->abi_version >= 15 ? sizeof(TSLanguage) : offsetof(TSLanguage, name));
    copy.external_scanner.scan = &skip_to_newline;
    return copy;
  }();
  return &language;
}

TEST(ScannerGuard, AScannerLoopingAtTheEndEndsTheParse) {
  Parser parser(ts_parser_new());
  ASSERT_TRUE(parser);
  for (std::string_view text : {"val a = 1", "", "/\n@"}) {
    EXPECT_FALSE(parse_text_with(parser.get(), kotlin_with_looping_scanner(), text).has_value()) << text;
  }
  // The parser left by the jump parses again from a clean state.
  std::optional<ParsedTree> parsed = parse_text_with(parser.get(), tree_sitter_kotlin(), "val a = 1\n");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(ts_node_has_error(parsed->root()));
}

// The bash scanner reads the rest of the text again for each heredoc open on one command: a
// scanner that reads, however often, is no scanner that loops, and valid bash gives its tree.
TEST(ScannerGuard, AScannerStillReadingIsLeftToFinish) {
  std::string command = "cat";
  std::string bodies;
  for (int i = 0; i < 327; ++i) {
    command += " <<A" + std::to_string(i);
    bodies += "x\nA" + std::to_string(i) + "\n";
  }
  EXPECT_TRUE(parse_text(tree_sitter_bash(), command + "\n" + bodies).has_value());
}

TEST(ParseLimits, MemoryBeyondTheBoundEndsTheParse) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "fun f" + std::to_string(i) + "(a: Int): Int { return g(a) + b.c[1] }\n";
  Parser parser(ts_parser_new());
  ASSERT_TRUE(parser);
  ParseLimits small_memory = kParseLimits;
  small_memory.base_memory = 0;
  small_memory.memory_per_byte = 2;
  EXPECT_FALSE(parse_text_with(parser.get(), tree_sitter_kotlin(), text, small_memory).has_value());
  EXPECT_GT(last_parse_use().peak_bytes, 2 * static_cast<std::int64_t>(text.size()));
  // The parser abandoned for its memory parses the same text within the ordinary bound.
  std::optional<ParsedTree> parsed = parse_text_with(parser.get(), tree_sitter_kotlin(), text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(ts_node_has_error(parsed->root()));
}

// An address-space limit (the sanitizers map terabytes of shadow memory, so they run without it).
#if !defined(__SANITIZE_ADDRESS__)
// The bytes this process maps now: the first figure of /proc/self/statm, in pages.
std::int64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

// Exits with 0 when `text` parses to no tree as Ruby with 96 MiB of address space left, 1 when
// it parses.
[[noreturn]] void parse_with_little_address_space(const std::string& text) {
  const rlimit limit{static_cast<rlim_t>(mapped_bytes() + (96 << 20)), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  std::_Exit(parse_text(tree_sitter_ruby(), text).has_value() ? 1 : 0);
}

// Lines of `a` make the Ruby parse hold about 450 bytes a byte of text, within the bound by
// length; with less address space left than that, an allocation of the runtime would fail and
// abort the process. The parse ends in no tree instead, in a child process with the limit.
TEST(ParseLimitsDeathTest, MemoryTheProcessCannotGetEndsTheParse) {
  std::string text;
  for (int i = 0; i < 200'000; ++i) text += "a\n";
  EXPECT_EXIT(parse_with_little_address_space(text), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace vornik::ts
