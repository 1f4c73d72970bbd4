// What ends a parse that would not: an external scanner that loops at the end of the input, where
// an advance does not move, is left by the runtime (grammars/patches/tree-sitter), and a parse
// that holds more memory than its bound, or than the process can get, is abandoned
// (src/extract/ts.cpp). Each ends in no tree, as the work budget does. And what keeps a parse
// within them: accepting a parse pops a bounded number of stack paths.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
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

// The Svelte scanner's tokens read here, by their place in the grammar's list of external tokens.
enum SvelteToken { kSvelteText = 9, kSvelteTextEach = 10, kSvelteAt = 12, kSvelteHash = 13, kSvelteSlash = 14 };

bool (*svelte_scan)(void*, TSLexer*, const bool*) = nullptr;

// The Svelte grammar with its scanner's old reading of a closing block tag (before
// grammars/patches/tree-sitter-svelte-ng/03): where the parser has taken `{` for the start of an
// expression (in an else branch, beside the reading where it begins `{/if}`), `/if` is read as
// the expression's text, and the block stays open. The fixture's text holds no string or comment.
bool scan_closing_tag_as_text(void* scanner, TSLexer* lexer, const bool* valid) {
  const bool in_template_text =
      (valid[kSvelteText] || valid[kSvelteTextEach]) && (valid[kSvelteAt] || valid[kSvelteHash]);
  if (!in_template_text || valid[kSvelteSlash] || lexer->lookahead != '/') return svelte_scan(scanner, lexer, valid);
  lexer->result_symbol = valid[kSvelteTextEach] ? kSvelteTextEach : kSvelteText;
  while (lexer->lookahead != '}' && !lexer->eof(lexer)) lexer->advance(lexer, false);
  lexer->mark_end(lexer);
  return lexer->lookahead == '}';
}

const TSLanguage* svelte_reading_closing_tags_as_text() {
  static const TSLanguage language = [] {
    const TSLanguage* svelte = tree_sitter_svelte();
    TSLanguage copy{};
    std::memcpy(&copy, svelte, svelte->abi_version >= 15 ? sizeof(TSLanguage) : offsetof(TSLanguage, name));
    svelte_scan = svelte->external_scanner.scan;
    copy.external_scanner.scan = &scan_closing_tag_as_text;
    return copy;
  }();
  return &language;
}

// The open reading never fails before the end of the file and merges with the right one at every
// line, so the stack branches at every line. Accepting the parse popped every path from its head
// to the root and built a root from each: 500 lines left 8,070 paths, whose accept took 17
// million steps and 98 MB, four times the budget (the parse error). The runtime pops at most 64
// (grammars/patches/tree-sitter/05): the tree comes in 0.7 million steps and 2 MB.
TEST(ParseLimits, AcceptingAStackOfManyMergedPathsGivesTheTree) {
  constexpr int kBlocks = 500;
  std::string text;
  for (int i = 0; i < kBlocks; ++i) text += "{#if a}{:else}{/if}\n";
  std::optional<ParsedTree> parsed = parse_text(svelte_reading_closing_tags_as_text(), text);
  ASSERT_TRUE(parsed.has_value()) << last_parse_use().steps << " steps, " << last_parse_use().peak_bytes << " bytes";
  EXPECT_FALSE(ts_node_has_error(parsed->root()));
  EXPECT_EQ(ts_node_named_child_count(parsed->root()), static_cast<std::uint32_t>(kBlocks));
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
