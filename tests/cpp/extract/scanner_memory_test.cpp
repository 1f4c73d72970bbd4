// A grammar's scanner takes every block it asks for to succeed. One the process cannot give it
// ends the parse in the parse error, whatever its size; and a scan that is left part-way, for
// memory or for the budget, frees what it held.
#include <malloc.h>

#include <cstddef>
#include <cstring>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/room.hpp"
#include "extract/ts.hpp"

#include VORNIK_TS_LANGUAGE_HEADER

namespace vornik::extract {
namespace {

using room_testing::extract_with_room;
using room_testing::kMiB;
using room_testing::name;
using room_testing::Outcome;

// A word of `length` letters, read by a scanner into one growing block: a heredoc's word or a
// tag's name.
struct WordShape {
  Language lang;
  const TSLanguage* (*grammar)();
  const char* path;
  std::string (*text)(const std::string& word);
};

const WordShape kWordShapes[] = {
    {Language::Php, tree_sitter_php, "a.php",
     [](const std::string& w) { return "<?php\n$x = <<<" + w + "\nbody\n" + w + ";\nf();\n"; }},
    {Language::Ruby, tree_sitter_ruby, "a.rb",
     [](const std::string& w) { return "x = <<" + w + "\nbody\n" + w + "\nf()\n"; }},
    {Language::Shell, tree_sitter_bash, "a.sh",
     [](const std::string& w) { return "cat <<" + w + "\nbody\n" + w + "\nf\n"; }},
    {Language::Hcl, tree_sitter_hcl, "a.tf", [](const std::string& w) { return "a = <<" + w + "\nbody\n" + w + "\n"; }},
    {Language::Svelte, tree_sitter_svelte, "a.svelte",
     [](const std::string& w) { return "<" + w + ">x</" + w + ">\n"; }},
};

#if !defined(__SANITIZE_ADDRESS__)
// A word of 8 MB grows its block past the 2 MiB the module holds back for the runtime: where the
// C library refused it, giving that back made too little room, and the process aborted
// ("tree-sitter scanner failed to allocate 8388608 bytes"; a 1.5 MB PHP word with 10 MiB of room
// in 8 of 8 runs). Whether a room fails depends on where the blocks land, so each runs twice.
TEST(ScannerLimitsDeathTest, BlocksLargerThanTheReserveNeverAbort) {
  const std::string word(8 << 20, 'a');
  for (const WordShape& shape : kWordShapes) {
    const std::string text = shape.text(word);
    std::vector<std::int64_t> aborted;
    for (const std::int64_t room_mib : {4, 6, 8, 10, 11, 12, 16, 24, 32, 48, 64, 76}) {
      for (int run = 0; run < 2; ++run) {
        if (extract_with_room(shape.lang, shape.path, text, room_mib * kMiB) == Outcome::Aborted) {
          aborted.push_back(room_mib);
        }
      }
    }
    EXPECT_TRUE(aborted.empty()) << shape.path << " aborted with " << testing::PrintToString(aborted) << " MiB";
  }
  const std::string php = kWordShapes[0].text(std::string(1'500'000, 'a'));
  for (const std::int64_t room_mib : {8, 10, 12}) {
    for (int run = 0; run < 4; ++run) {
      EXPECT_NE(name(extract_with_room(Language::Php, "a.php", php, room_mib * kMiB)), name(Outcome::Aborted))
          << room_mib;
    }
  }
}
#endif

// What the C library has handed out, in its heap and in blocks of their own mappings.
std::int64_t bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// The budget ends a parse while a scanner reads a long word: the scanner is left with a jump, and
// the word's block, held only in the scanner's own variable, was lost each time (1 MB for the PHP
// word here, of 32-bit characters, 200 to 260 KB for Ruby's, HCL's and Svelte's). Under
// AddressSanitizer the C library's figures are not kept, and the leak check at exit sees the
// block instead.
TEST(ScannerLimits, AScanLeftPartWayFreesWhatItHeld) {
  ts::ParseLimits little_work = ts::kParseLimits;
  little_work.base_steps = 200'000;
  little_work.steps_per_byte = 0;
  for (const WordShape& shape : kWordShapes) {
    const std::string text = shape.text(std::string(1 << 20, 'a'));
    const std::int64_t before = bytes_in_use();
    {
      const ts::Parser parser(ts_parser_new());
      EXPECT_FALSE(ts::parse_text_with(parser.get(), shape.grammar(), text, little_work).has_value()) << shape.path;
    }
    EXPECT_LT(bytes_in_use() - before, 64 * 1024) << shape.path;
  }
}

// The grammar library's scanner allocator, which the scanners' malloc and kin are.
extern "C" void* vornik_scanner_malloc(std::size_t size);

// A scan that takes many blocks into its own variables, then loops where the input ends: the
// runtime leaves it, and the blocks it held must all be freed. The runtime once followed 64 blocks
// a scan and lost the rest; the allocator now links each block it gives.
bool hold_blocks_and_loop(void*, TSLexer* lexer, const bool*) {
  void* held[200];
  for (void*& block : held) block = vornik_scanner_malloc(48);
  asm volatile("" : : "r"(held) : "memory");
  while (lexer->lookahead != '\n') lexer->advance(lexer, true);
  return false;
}

TEST(ScannerLimits, AScanLeftPartWayFreesEveryBlockItHeld) {
  static const TSLanguage language = [] {
    const TSLanguage* kotlin = tree_sitter_kotlin();
    TSLanguage copy{};
    std::memcpy(&copy, kotlin, kotlin->abi_version >= 15 ? sizeof(TSLanguage) : offsetof(TSLanguage, name));
    copy.external_scanner.scan = &hold_blocks_and_loop;
    return copy;
  }();
  const std::size_t before = ts::runtime_blocks_in_use();
  {
    const ts::Parser parser(ts_parser_new());
    EXPECT_FALSE(ts::parse_text_with(parser.get(), &language, "val a = 1").has_value());
  }
  // Under AddressSanitizer the blocks are the C library's, and the leak check at exit sees them.
  EXPECT_EQ(ts::runtime_blocks_in_use(), before);
}

}  // namespace
}  // namespace vornik::extract
