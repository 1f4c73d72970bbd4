// Giving back a tree, or a parser that holds a parse left part-way, asks the runtime's allocator
// for nothing (grammars/patches/tree-sitter/09): after a parse that ran out of memory there may be
// none to give, and the runtime cannot do without a block it asks for. Releasing a tall tree asked
// for an array of the subtrees still to free, growing with the height: 8 MiB and more for an SQL
// nest of 150,000, which aborted the process where memory had run out.
#include <tree_sitter/api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/ts.hpp"

// The runtime's allocator as it stands (its src/alloc.h).
extern "C" {
extern void* (*ts_current_malloc)(std::size_t);
extern void* (*ts_current_calloc)(std::size_t, std::size_t);
extern void* (*ts_current_realloc)(void*, std::size_t);
extern void (*ts_current_free)(void*);
}

namespace vornik::ts {
namespace {

// While it lives, the runtime's blocks still come from the module's allocator, and each one asked
// for (allocated or resized) is counted, as is each freed.
class AllocationsCounted {
 public:
  AllocationsCounted() noexcept {
    malloc_ = ts_current_malloc;
    calloc_ = ts_current_calloc;
    realloc_ = ts_current_realloc;
    free_ = ts_current_free;
    asked_ = freed_ = 0;
    ts_set_allocator(&counted_malloc, &counted_calloc, &counted_realloc, &counted_free);
  }
  AllocationsCounted(const AllocationsCounted&) = delete;
  AllocationsCounted& operator=(const AllocationsCounted&) = delete;
  ~AllocationsCounted() { ts_set_allocator(malloc_, calloc_, realloc_, free_); }

  std::size_t asked() const noexcept { return asked_; }
  std::size_t freed() const noexcept { return freed_; }

 private:
  static void* counted_malloc(std::size_t bytes) {
    ++asked_;
    return malloc_(bytes);
  }
  static void* counted_calloc(std::size_t count, std::size_t size) {
    ++asked_;
    return calloc_(count, size);
  }
  static void* counted_realloc(void* block, std::size_t bytes) {
    ++asked_;
    return realloc_(block, bytes);
  }
  static void counted_free(void* block) {
    if (block != nullptr) ++freed_;
    free_(block);
  }

  static inline void* (*malloc_)(std::size_t) = nullptr;
  static inline void* (*calloc_)(std::size_t, std::size_t) = nullptr;
  static inline void* (*realloc_)(void*, std::size_t) = nullptr;
  static inline void (*free_)(void*) = nullptr;
  static inline std::size_t asked_ = 0;
  static inline std::size_t freed_ = 0;
};

// An SQL query nested `depth` times in IN lists: a tree some seven levels high for each.
std::string nested_queries(int depth) {
  std::string text = "SELECT * FROM t WHERE a IN ";
  for (int i = 0; i < depth; ++i) text += "(SELECT a FROM t WHERE a IN ";
  text += "(1)";
  text.append(depth, ')');
  return text + ";";
}

constexpr int kDepth = 20'000;

TEST(TreeRelease, ATallTreeIsGivenBackWithoutAskingForMemory) {
  std::optional<ParsedTree> parsed = parse_text(tree_sitter_sql(), nested_queries(kDepth));
  ASSERT_TRUE(parsed.has_value());
  ASSERT_GT(ts_tree_height(parsed->tree()), 5u * kDepth);
  AllocationsCounted counted;
  parsed.reset();
  EXPECT_EQ(counted.asked(), 0u);
  EXPECT_GT(counted.freed(), 5u * kDepth);  // the tree's nodes, not only its root
}

// Stops a parse once it has read past `offset`.
bool past_offset(TSParseState* state) {
  return state->current_byte_offset > *static_cast<const std::uint32_t*>(state->payload);
}

const char* read_string(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
  const std::string& text = *static_cast<const std::string*>(payload);
  *bytes_read = byte < text.size() ? static_cast<std::uint32_t>(text.size() - byte) : 0;
  return byte < text.size() ? text.data() + byte : "";
}

// A parse stopped among the closing parentheses leaves the parser's stack holding the inner
// queries as one tall subtree; resetting the parser, or deleting it, gives that back.
TEST(TreeRelease, AParserHoldingAParseLeftPartWayIsGivenBackWithoutAskingForMemory) {
  const std::string text = nested_queries(kDepth);
  // Past the innermost query and most of the parentheses closing the rest.
  std::uint32_t offset = static_cast<std::uint32_t>(text.size() - kDepth / 4);
  for (const bool reset : {true, false}) {
    Parser parser(ts_parser_new());
    ASSERT_TRUE(ts_parser_set_language(parser.get(), tree_sitter_sql()));
    const TSParseOptions options{&offset, &past_offset};
    const TSInput input{const_cast<std::string*>(&text), &read_string, TSInputEncodingUTF8, nullptr};
    Tree tree(ts_parser_parse_with_options(parser.get(), nullptr, input, options));
    ASSERT_FALSE(tree) << "the parse was not stopped";
    AllocationsCounted counted;
    if (reset) {
      ts_parser_reset(parser.get());
    } else {
      parser.reset();
    }
    EXPECT_EQ(counted.asked(), 0u) << (reset ? "reset" : "deleted");
    EXPECT_GT(counted.freed(), 5u * kDepth) << (reset ? "reset" : "deleted");
  }
}

// Each node's symbol and byte range, in the order a cursor visits them.
std::vector<std::array<std::uint32_t, 3>> outline(TSNode root) {
  std::vector<std::array<std::uint32_t, 3>> nodes;
  const auto visit = [&nodes](TSNode node) {
    nodes.push_back({ts_node_symbol(node), ts_node_start_byte(node), ts_node_end_byte(node)});
  };
  Cursor cursor(root);
  visit(root);
  for (;;) {
    if (cursor.to_first_child()) {
      visit(cursor.node());
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (cursor.depth() == 0 || !cursor.to_parent()) return nodes;
    }
    visit(cursor.node());
  }
}

// A tree parsed again after an edit shares the subtrees the edit left alone with the tree before
// it: giving back the tree before frees only what no other holds, and the trees that share the
// rest read as a fresh parse after it (the checked runtime asserts each count it takes down; the
// sanitizer build finds a read of a freed subtree).
TEST(TreeRelease, SubtreesSharedWithAnotherTreeOutliveTheTreeGivenBack) {
  const std::string before = nested_queries(2'000);
  std::string after = before;
  const auto edited = static_cast<std::uint32_t>(before.find("(1)") + 1);  // below every level
  after[edited] = '2';
  const auto length = [](const std::string& text) { return static_cast<std::uint32_t>(text.size()); };

  Parser parser(ts_parser_new());
  ASSERT_TRUE(ts_parser_set_language(parser.get(), tree_sitter_sql()));
  Tree old_tree(ts_parser_parse_string(parser.get(), nullptr, before.data(), length(before)));
  ASSERT_TRUE(old_tree);
  const TSInputEdit edit{edited, edited + 1, edited + 1, {0, edited}, {0, edited + 1}, {0, edited + 1}};
  ts_tree_edit(old_tree.get(), &edit);
  Tree new_tree(ts_parser_parse_string(parser.get(), old_tree.get(), after.data(), length(after)));
  ASSERT_TRUE(new_tree);
  Tree copy(ts_tree_copy(new_tree.get()));
  old_tree.reset();
  new_tree.reset();

  Tree fresh(ts_parser_parse_string(parser.get(), nullptr, after.data(), length(after)));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(outline(ts_tree_root_node(copy.get())), outline(ts_tree_root_node(fresh.get())));
}

}  // namespace
}  // namespace vornik::ts
