// Owners for tree-sitter objects and the parse every front end starts with.
//
// Every tree-sitter object enters its owner on the line that creates it, so parser, tree,
// query, query cursor and tree cursor are released on every path, errors included:
//
//   auto parsed = ts::parse_file(tree_sitter_python(), source, path);
//   if (!parsed) return std::unexpected(parsed.error());
//   TSNode root = parsed->root();
//
// A TSNode borrows from its tree: it passes by value and never outlives the ParsedTree.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/error.hpp"

// The runtime's queries of a cursor or node only read the tree. Declared pure, a query whose
// answer the caller ignores is left out (a child listing's field id when the visit takes none),
// and one repeated with nothing written in between is asked once.
extern "C" {
TSNode ts_tree_cursor_current_node(const TSTreeCursor* self) __attribute__((pure));
TSFieldId ts_tree_cursor_current_field_id(const TSTreeCursor* self) __attribute__((pure));
TSSymbol ts_node_symbol(TSNode self) __attribute__((pure));
bool ts_node_is_named(TSNode self) __attribute__((pure));
std::uint32_t ts_node_child_count(TSNode self) __attribute__((pure));
std::uint32_t ts_node_start_byte(TSNode self) __attribute__((pure));
std::uint32_t ts_node_end_byte(TSNode self) __attribute__((pure));
TSPoint ts_node_start_point(TSNode self) __attribute__((pure));
bool ts_node_is_missing(TSNode self) __attribute__((pure));
TSNode ts_node_child(TSNode self, std::uint32_t child_index) __attribute__((pure));
const char* ts_node_type(TSNode self) __attribute__((pure));
}

namespace vornik::ts {

template <auto Free>
struct Freer {
  void operator()(auto* p) const noexcept { Free(p); }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, Freer<Free>>;

using Parser = Owned<TSParser, &ts_parser_delete>;
using Tree = Owned<TSTree, &ts_tree_delete>;
using Query = Owned<TSQuery, &ts_query_delete>;
using QueryCursor = Owned<TSQueryCursor, &ts_query_cursor_delete>;
/// A grammar handle; deleting a compiled-in grammar is a no-op, a wasm one is reference counted.
using LanguageHandle = Owned<const TSLanguage, &ts_language_delete>;

/// The runtime's and the scanners' blocks allocated on this thread and not yet freed. None once an
/// extraction has ended, so that their memory goes back to the process (core/memory_blocks.hpp).
[[nodiscard]] std::size_t runtime_blocks_in_use() noexcept;

/// Frees a block the runtime hands out for its caller to free (ts_node_string's text): the
/// runtime's blocks are the module's own memory (core/memory_blocks.hpp), not the C library's.
void runtime_free(void* block) noexcept;

/// The grammar ABI versions this runtime accepts.
inline constexpr std::uint32_t kMinAbiVersion = 13;
inline constexpr std::uint32_t kMaxAbiVersion = 15;

/// What both cursor owners below read and move: a TSTreeCursor held by value, never copied.
class CursorMoves {
 public:
  CursorMoves(const CursorMoves&) = delete;
  CursorMoves& operator=(const CursorMoves&) = delete;

  TSNode node() const noexcept { return ts_tree_cursor_current_node(&cursor_); }
  /// The field id under which the current node hangs in its parent; 0 when none.
  TSFieldId field_id() const noexcept { return ts_tree_cursor_current_field_id(&cursor_); }
  bool to_first_child() noexcept { return ts_tree_cursor_goto_first_child(&cursor_); }
  bool to_next_sibling() noexcept { return ts_tree_cursor_goto_next_sibling(&cursor_); }

 protected:
  explicit CursorMoves(TSTreeCursor cursor) noexcept : cursor_(cursor) {}
  ~CursorMoves() = default;

  TSTreeCursor cursor_;
};

/// A TSTreeCursor owned by value: deleted with the object.
/// Moves are restricted to the subtree of the node it was made at.
class Cursor : public CursorMoves {
 public:
  explicit Cursor(TSNode node) noexcept : CursorMoves(ts_tree_cursor_new(node)) {}
  ~Cursor() { ts_tree_cursor_delete(&cursor_); }

  bool to_parent() noexcept { return ts_tree_cursor_goto_parent(&cursor_); }
  /// Depth below the node the cursor was made (or last reset) at.
  std::uint32_t depth() const noexcept { return ts_tree_cursor_current_depth(&cursor_); }
  /// Restarts at another node, reusing the cursor's memory.
  void reset(TSNode node) noexcept { ts_tree_cursor_reset(&cursor_, node); }
};

/// A cursor over the direct children of one node. Children are listed per node, many times a
/// walk, and a new tree cursor allocates its stack: this one is taken from a per-thread pool and
/// given back, and as it never goes below the children its stack stays small.
class ChildCursor : public CursorMoves {
 public:
  explicit ChildCursor(TSNode node) noexcept;
  ~ChildCursor();
};

/// A parser the calling thread keeps from text to text, for texts parsed many times a file (SQL in
/// strings), made on first use; null when it cannot be made. Kept until the extraction ends
/// (MemoryWatch).
[[nodiscard]] TSParser* kept_parser() noexcept;

/// A tree cursor the calling thread keeps from walk to walk, for walks of many small trees, reset
/// to `node`; kept as kept_parser is. One walk at a time uses it.
[[nodiscard]] Cursor& kept_cursor(TSNode node);

/// A syntax tree and the grammar it was parsed with, released together.
class ParsedTree {
 public:
  ParsedTree(LanguageHandle language, Tree tree) noexcept
      : language_(std::move(language)), tree_(std::move(tree)) {}

  TSNode root() const noexcept { return ts_tree_root_node(tree_.get()); }
  const TSLanguage* language() const noexcept { return language_.get(); }
  const TSTree* tree() const noexcept { return tree_.get(); }

 private:
  LanguageHandle language_;  // declared first: the tree goes before its grammar
  Tree tree_;
};

/// Parses the whole text once as UTF-8 with no previous tree. None when the grammar's ABI
/// version is outside 13..15, when the text is 4 GiB or longer (tree-sitter offsets are
/// 32-bit), when the parser gives no tree, when the parse exceeds its budget of work or of
/// memory, both growing with the text's length, or when the process cannot get the memory the
/// parse asks for (core/memory_room.hpp). Takes over `grammar` in every case.
[[nodiscard]] std::optional<ParsedTree> parse_text(const TSLanguage* grammar, std::string_view text);

/// What a parse may use before it is abandoned: steps of work counted by the runtime and bytes of
/// memory the runtime holds, each a base plus so much per byte of the text (the figures are
/// explained in ts.cpp).
struct ParseLimits {
  std::uint64_t base_steps;
  std::uint64_t steps_per_byte;
  std::int64_t base_memory;
  std::int64_t memory_per_byte;
};
extern const ParseLimits kParseLimits;

/// parse_text with a parser the caller keeps for many texts, saving a parser's setup per text.
[[nodiscard]] std::optional<ParsedTree> parse_text_with(TSParser* parser, const TSLanguage* grammar,
                                                        std::string_view text,
                                                        const ParseLimits& limits = kParseLimits);

/// What a parse used of its allowances of work and memory; benchmarks read it to check that real
/// code stays far inside them.
struct ParseUse {
  std::uint64_t steps = 0;  // steps of work counted by the runtime and for its allocations
  std::uint64_t steps_allowed = 0;
  std::int64_t peak_bytes = 0;  // the most the runtime held at once for the parse
  std::int64_t bytes_allowed = 0;  // the bound by length, or what it held where the process had no more
  // The parse gave no tree because the process could not get the memory it needed (an allocation
  // failed, or it held all the process had room for), not because the text spent its allowances:
  // on another host, or later, the same text may parse.
  bool out_of_memory = false;
};

/// The use of the last parse_text or parse_text_with on this thread.
[[nodiscard]] ParseUse last_parse_use() noexcept;

/// Room for a call into the runtime outside a parse (compiling a query): the runtime takes every
/// allocation to succeed, and one the process cannot get is served by giving back a reserve of
/// address space (ts.cpp), which this grows to `bytes` for the call and shrinks after. held() is
/// false when the process cannot get that much, or has already run out: the call must not be made,
/// and memory_ran_out() is true from then on.
///
///   ts::RuntimeRoom room(bytes);
///   if (!room.held()) return error;
///   TSQuery* query = ts_query_new(...);
///   if (ts::memory_ran_out()) ...;  // served from the reserve: give up the extraction
class RuntimeRoom {
 public:
  explicit RuntimeRoom(std::size_t bytes) noexcept;
  RuntimeRoom(const RuntimeRoom&) = delete;
  RuntimeRoom& operator=(const RuntimeRoom&) = delete;
  ~RuntimeRoom();

  [[nodiscard]] bool held() const noexcept { return held_; }

 private:
  std::size_t before_;
  bool held_;
};

/// Whether an allocation of the runtime outside a parse (a query's compile or run, a tree's walk)
/// had to be served from the reserve since the innermost MemoryWatch began: the process is out of
/// memory, and the extraction must end, with the parse error, before it asks the runtime for more.
[[nodiscard]] bool memory_ran_out() noexcept;

/// Ends the running extraction as when memory ran out: a nested parse (SQL in a string) that the
/// process had no memory for must not leave the file's facts looking complete without its part.
void note_out_of_memory() noexcept;

/// Scopes memory_ran_out to one extraction: it starts false, and what it saw is kept for an
/// extraction around this one. What the thread keeps for the extraction (kept_parser, kept_cursor,
/// idle child cursors) is forgotten as the outermost one ends.
class MemoryWatch {
 public:
  MemoryWatch() noexcept;
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;
  ~MemoryWatch();

 private:
  bool outer_;
};

/// The front-end frame: parse_text, with every failure as the Parse error of `path`.
[[nodiscard]] Result<ParsedTree> parse_file(const TSLanguage* grammar, std::string_view source,
                                            std::string_view path);

}  // namespace vornik::ts
