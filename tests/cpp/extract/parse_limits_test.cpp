// What ends a parse that would not: an external scanner that loops at the end of the input, where
// an advance does not move, is left by the runtime (grammars/patches/tree-sitter), and a parse
// that holds more memory than its bound, or than the process can get, is abandoned
// (src/extract/ts.cpp). Each ends in no tree, as the work budget does. And what keeps a parse
// within them: accepting a parse pops a bounded number of stack paths. A process that cannot get
// the memory a parse or the walk of its tree asks for never aborts.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory_room.hpp"
#include "extract/dispatch.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"
#include "extract/room.hpp"
#include "front_ends/fixture.hpp"

#include VORNIK_TS_LANGUAGE_HEADER

namespace vornik::ts {
namespace {

using extract::room_testing::extract_with_room;
using extract::room_testing::kMiB;
using extract::room_testing::mapped_bytes;
using extract::room_testing::name;
using extract::room_testing::Outcome;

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


// The most the runtime held for a parse of `text`, without a limit: measured in a child process, so
// that this one's heap does not hold the memory freed after it, which the children would reuse.
std::int64_t parse_peak(const TSLanguage* grammar, const std::string& text) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    std::int64_t peak = parse_text(grammar, text).has_value() ? last_parse_use().peak_bytes : 0;
    std::_Exit(write(pipe_ends[1], &peak, sizeof peak) == sizeof peak ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::int64_t peak = 0;
  if (read(pipe_ends[0], &peak, sizeof peak) != sizeof peak) peak = 0;
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

// 200 KB of valid Ruby whose parse peaks at 87 MiB. Where an allocation of the runtime failed,
// the process aborted: with 16 MiB of room or less, before the parse first read what the process
// could get. The parse now ends in the parse error whatever the room below its peak, and with
// 1.3 times its peak the file gives its facts.
TEST(ParseLimitsDeathTest, AParseThatCannotGetItsMemoryEndsInTheParseError) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "a\n";
  const std::int64_t peak = parse_peak(tree_sitter_ruby(), text);
  ASSERT_GT(peak, 64 * kMiB);
  for (const std::int64_t room : {4 * kMiB, 8 * kMiB, 16 * kMiB, 17 * kMiB, 48 * kMiB, peak * 9 / 10}) {
    EXPECT_EQ(name(extract_with_room(Language::Ruby, "a.rb", text, room)), name(Outcome::ParseError)) << room;
  }
  EXPECT_EQ(name(extract_with_room(Language::Ruby, "a.rb", text, peak * 13 / 10)), name(Outcome::Facts)) << peak;
}

// Python lists nested 30,000 deep: the tree is 120,000 levels high, and a cursor walking it asks
// for blocks of up to 8 MiB. With room for the parse but not for that, the walk after it aborted
// the process. The parse now ends in the parse error unless the walk can be had too; every room
// in steps of 1 MiB up to three times the parse's peak, with the margin the module leaves free,
// gives the parse error, facts or bad_alloc, and the most room gives facts.
TEST(ParseLimitsDeathTest, RoomForTheParseButNotTheWalkNeverAborts) {
  const std::string text = "x = " + std::string(30'000, '[') + std::string(30'000, ']') + "\n";
  const std::int64_t peak = parse_peak(tree_sitter_python(), text);
  ASSERT_GT(peak, 0);
  std::vector<std::int64_t> aborted;
  Outcome outcome = Outcome::Aborted;
  for (std::int64_t room = 4 * kMiB; room <= 3 * peak + memory::kMargin; room += kMiB) {
    outcome = extract_with_room(Language::Python, "a.py", text, room);
    if (outcome == Outcome::Aborted) aborted.push_back(room / kMiB);
  }
  EXPECT_TRUE(aborted.empty()) << "aborted with " << testing::PrintToString(aborted) << " MiB of room";
  EXPECT_EQ(name(outcome), name(Outcome::Facts));
}

using extract::front_end_testing::repeated;

// After the parse the runtime still allocates: compiling a front end's queries takes two bytes for
// each of up to 257 predecessors of every parse state (10 MB for Scala's grammar, 3.9 MB for
// Shell's), and the Ruby scanner restores states holding arrays of open literals. Where such a
// block could not be had, the process aborted ("tree-sitter failed to allocate 10449106 bytes"),
// or the scanner, given NULL by the C library, wrote through it. Every room in steps of 1 MiB
// gives facts, the parse error or bad_alloc, and the most room gives facts.
TEST(ParseLimitsDeathTest, RoomForTheParseButNotTheQueriesOrTheScannerNeverAborts) {
  struct Case {
    Language lang;
    const char* path;
    std::string text;
    std::int64_t most_room;
  };
  const Case cases[] = {
      {Language::Scala, "a.scala", repeated("object O:\n  def f(x: Int) = s\"a${x}\" + g(x)\n", 300), 40 * kMiB},
      {Language::Shell, "a.sh", repeated("f() { cat <<EOF\nbody $x\nEOF\n g \"$x\"; }\n", 300), 24 * kMiB},
      {Language::Ruby, "a.rb", repeated("x = " + repeated("\"#{", 150) + "1" + repeated("}\"", 150) + "\n", 200),
       96 * kMiB},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> aborted;
    Outcome outcome = Outcome::Aborted;
    for (std::int64_t room = 4 * kMiB; room <= c.most_room; room += kMiB) {
      outcome = extract_with_room(c.lang, c.path, c.text, room);
      if (outcome == Outcome::Aborted) aborted.push_back(room / kMiB);
    }
    EXPECT_TRUE(aborted.empty()) << c.path << " aborted with " << testing::PrintToString(aborted) << " MiB of room";
    EXPECT_EQ(name(outcome), name(Outcome::Facts)) << c.path;
  }
}
#endif

// The most levels below `root` a cursor reaches, counted on the way down.
std::uint32_t deepest_level(TSNode root) {
  Cursor cursor(root);
  std::uint32_t depth = 0;
  std::uint32_t deepest = 0;
  for (;;) {
    if (cursor.to_first_child()) {
      deepest = std::max(deepest, ++depth);
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (depth == 0 || !cursor.to_parent()) return deepest;
      --depth;
    }
  }
}

// The height bounds the levels a cursor walks through, hidden ones included; a repetition
// balanced after the parse is about log n levels high, not n as it was parsed.
TEST(ParseLimits, TreeHeightIsTheDeepestCursor) {
  struct Case {
    std::string text;
    std::uint32_t least;
    std::uint32_t most;
  };
  const std::vector<Case> cases{
      {"x = " + std::string(1000, '[') + std::string(1000, ']') + "\n", 1000, 5000},
      {"x = [" + [] {
        std::string items;
        for (int i = 0; i < 100'000; ++i) items += "1,";
        return items;
      }() + "]\n", 3, 100},
  };
  for (const Case& c : cases) {
    std::optional<ParsedTree> parsed = parse_text(tree_sitter_python(), c.text);
    ASSERT_TRUE(parsed.has_value());
    const std::uint32_t height = ts_tree_height(parsed->tree());
    const std::uint32_t deepest = deepest_level(parsed->root());
    EXPECT_GE(height, deepest);
    EXPECT_GE(height, c.least);
    EXPECT_LE(height, c.most);
  }
}

}  // namespace
}  // namespace vornik::ts
