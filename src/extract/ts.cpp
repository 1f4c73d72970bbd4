// The front-end frame: one whole parse, every tree-sitter object in its owner.
#include "extract/ts.hpp"

#include <limits>

namespace vornik::ts {

namespace {

// Error recovery in some grammars can run for minutes on a kilobyte of odd text. The runtime
// (grammars/patches/tree-sitter) calls the progress callback once per 100 steps of work: parse
// actions, characters lexed, stack paths walked, terminals tried by error recovery. Real code
// takes under 200 steps per byte (C++ headers read as C, full of errors, are the worst; ordinary
// code under 20); a parse that needs five times that is abandoned. Counting steps, not time, keeps
// the outcome the same on every machine, and a step costs about the same whatever it is, so the
// budget also bounds the time: about 25 ms for a small text, then under 30 microseconds a byte.
constexpr std::uint64_t kBaseProgressChecks = 10'000;
constexpr std::uint64_t kProgressChecksPerByte = 10;

struct ParseBudget {
  std::uint64_t checks_left;
};

bool budget_spent(TSParseState* state) {
  auto* budget = static_cast<ParseBudget*>(state->payload);
  if (budget->checks_left == 0) return true;
  --budget->checks_left;
  return false;
}

struct TextInput {
  std::string_view text;
};

const char* read_text(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
  const std::string_view text = static_cast<TextInput*>(payload)->text;
  if (byte >= text.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(text.size() - byte);
  return text.data() + byte;
}

// A few idle child cursors per thread; more are made when nested listings need them, and those
// past the pool's room are deleted when given back.
class ChildCursorPool {
 public:
  ChildCursorPool() = default;
  ChildCursorPool(const ChildCursorPool&) = delete;
  ChildCursorPool& operator=(const ChildCursorPool&) = delete;
  ~ChildCursorPool() {
    for (std::size_t i = 0; i < idle_; ++i) ts_tree_cursor_delete(&cursors_[i]);
  }

  TSTreeCursor take(TSNode node) noexcept {
    if (idle_ == 0) return ts_tree_cursor_new(node);
    TSTreeCursor cursor = cursors_[--idle_];
    ts_tree_cursor_reset(&cursor, node);
    return cursor;
  }

  void give(TSTreeCursor& cursor) noexcept {
    if (idle_ < kRoom) {
      cursors_[idle_++] = cursor;
    } else {
      ts_tree_cursor_delete(&cursor);
    }
  }

 private:
  static constexpr std::size_t kRoom = 8;
  TSTreeCursor cursors_[kRoom]{};
  std::size_t idle_ = 0;
};

ChildCursorPool& child_cursors() noexcept {
  thread_local ChildCursorPool pool;
  return pool;
}

}  // namespace

ChildCursor::ChildCursor(TSNode node) noexcept : CursorMoves(child_cursors().take(node)) {}

ChildCursor::~ChildCursor() { child_cursors().give(cursor_); }

std::optional<ParsedTree> parse_text(const TSLanguage* grammar, std::string_view text) {
  Parser parser(ts_parser_new());
  if (!parser) {
    LanguageHandle language(grammar);  // taken over on every path
    return std::nullopt;
  }
  return parse_text_with(parser.get(), grammar, text);
}

std::optional<ParsedTree> parse_text_with(TSParser* parser, const TSLanguage* grammar, std::string_view text) {
  LanguageHandle language(grammar);
  if (!language) return std::nullopt;
  const std::uint32_t abi = ts_language_abi_version(language.get());
  if (abi < kMinAbiVersion || abi > kMaxAbiVersion) return std::nullopt;
  // Byte offsets in a tree are 32-bit: a longer text would wrap them.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  // A parse abandoned by the budget leaves the parser ready to resume it; this text starts afresh.
  ts_parser_reset(parser);
  if (!ts_parser_set_language(parser, language.get())) return std::nullopt;
  TextInput input_text{text};
  const TSInput input{&input_text, &read_text, TSInputEncodingUTF8, nullptr};
  ParseBudget budget{kBaseProgressChecks + kProgressChecksPerByte * text.size()};
  Tree tree(ts_parser_parse_with_options(parser, nullptr, input, TSParseOptions{&budget, &budget_spent}));
  if (!tree) return std::nullopt;
  return ParsedTree(std::move(language), std::move(tree));
}

Result<ParsedTree> parse_file(const TSLanguage* grammar, std::string_view source, std::string_view path) {
  std::optional<ParsedTree> parsed = parse_text(grammar, source);
  if (!parsed) return std::unexpected(VornikError::parse(std::string(path)));
  return std::move(*parsed);
}

}  // namespace vornik::ts
