// Query compilation with the system's error texts, and query runs that survive deep trees.
#include "extract/ts_query.hpp"

#include <string>
#include <vector>

#include "extract/ts.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::extract {
namespace {

// A query cursor keeps the depth at which a match started in 16 bits: below 65,536 levels
// under the node it runs from it loses matches and piles up dead states. Deep trees are
// therefore run in bands of this many levels, each from its own band root.
constexpr std::uint32_t kBandDepth = 32768;

bool is_name_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }
  // Node and field names are ASCII in practice; any other non-space character is taken as a letter.
  return !unicode::is_white_space(c);
}

// The name an error offset points at: an identifier-like run, or a quoted anonymous node name.
std::string_view name_at(std::string_view text, std::size_t offset) {
  if (offset > text.size()) return {};
  std::size_t end = offset;
  if (offset > 0 && text[offset - 1] == '"') {
    std::size_t backslashes = 0;
    while (end < text.size()) {
      const char c = text[end];
      if (c == '"' && backslashes % 2 == 0) break;
      backslashes = c == '\\' ? backslashes + 1 : 0;
      ++end;
    }
    return text.substr(offset, end - offset);
  }
  while (end < text.size()) {
    std::size_t length = 1;
    std::optional<char32_t> c = unicode::decode_utf8(text.substr(end), length);
    if (!c || !is_name_char(*c)) break;
    end += length;
  }
  return text.substr(offset, end - offset);
}

// The line holding `offset` with a caret under it; "Unexpected EOF" past the last line. Lines are
// split at line feeds, and a final line feed starts no further line.
std::string caret_detail(std::string_view text, std::size_t offset, std::size_t line_start) {
  if (offset >= text.size() && (text.empty() || text.back() == '\n')) return "Unexpected EOF";
  std::size_t line_end = text.find('\n', line_start);
  if (line_end == std::string_view::npos) line_end = text.size();
  std::string detail(text.substr(line_start, line_end - line_start));
  detail += '\n';
  detail.append(offset - line_start, ' ');
  detail += '^';
  return detail;
}

std::string query_error_message(std::string_view text, std::uint32_t error_offset, TSQueryError error) {
  const std::size_t offset = std::min<std::size_t>(error_offset, text.size());
  std::size_t row = 0;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++row;
      line_start = i + 1;
    }
  }
  std::string_view prefix;
  std::string detail;
  switch (error) {
    case TSQueryErrorSyntax:
      prefix = "Invalid syntax:\n";
      detail = caret_detail(text, offset, line_start);
      break;
    case TSQueryErrorStructure:
      prefix = "Impossible pattern:\n";
      detail = caret_detail(text, offset, line_start);
      break;
    case TSQueryErrorNodeType:
      prefix = "Invalid node type ";
      detail = name_at(text, offset);
      break;
    case TSQueryErrorField:
      prefix = "Invalid field name ";
      detail = name_at(text, offset);
      break;
    case TSQueryErrorCapture:
      prefix = "Invalid capture name ";
      detail = name_at(text, offset);
      break;
    case TSQueryErrorLanguage:  // unreachable: grammars are checked before any query runs
      detail = "Incompatible language";
      break;
    case TSQueryErrorNone:
      break;
  }
  std::string message = "Query error at " + std::to_string(row + 1) + ":" + std::to_string(offset - line_start + 1) +
                        ". ";
  message += prefix;
  message += detail;
  return message;
}

// Stops at the first match after the process ran out of memory: the extraction ends in the parse
// error, and the runtime must not be asked for more.
void run_from(TSQueryCursor* cursor, const TSQuery* query, TSNode node, std::uint32_t max_start_depth,
              const std::function<void(const TSQueryMatch&)>& on_match) {
  if (ts::memory_ran_out()) return;
  ts_query_cursor_set_max_start_depth(cursor, max_start_depth);
  ts_query_cursor_exec(cursor, query, node);
  TSQueryMatch match;
  while (!ts::memory_ran_out() && ts_query_cursor_next_match(cursor, &match)) on_match(match);
}

// What compiling a query holds at most: the runtime's analysis of the patterns keeps two bytes for
// each of up to 257 predecessors of every parse state (over 10 MB for Scala's grammar), and a
// little more (at most 11% more, measured over every grammar's queries). The room leaves a quarter
// of that and a MiB besides for the allocator.
std::size_t query_compile_room(const TSLanguage* grammar) {
  constexpr std::size_t kPredecessorsPerState = 257;
  const std::size_t predecessors = std::size_t{ts_language_state_count(grammar)} * kPredecessorsPerState * 2;
  return predecessors + predecessors / 4 + (std::size_t{1} << 20);
}

// A query that cannot be compiled for want of memory: the driver gives the parse error for it.
VornikError out_of_memory(Language lang) {
  return VornikError::invalid_query(std::string(lang.as_str()), "out of memory");
}

// The nodes at every depth that is a positive multiple of kBandDepth, in pre-order.
std::vector<TSNode> band_roots(TSNode root) {
  std::vector<TSNode> roots;
  ts::Cursor cursor(root);
  std::uint32_t depth = 0;
  for (;;) {
    if (depth > 0 && depth % kBandDepth == 0) roots.push_back(cursor.node());
    if (cursor.to_first_child()) {
      ++depth;
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (depth == 0 || !cursor.to_parent()) return roots;
      --depth;
    }
  }
}

}  // namespace

Result<ts::Query> compile_query(const TSLanguage* grammar, std::string_view text, Language lang) {
  std::uint32_t error_offset = 0;
  TSQueryError error = TSQueryErrorNone;
  const char* data = text.empty() ? "" : text.data();
  const ts::RuntimeRoom room(query_compile_room(grammar));
  if (!room.held()) return std::unexpected(out_of_memory(lang));
  ts::Query query(ts_query_new(grammar, data, static_cast<std::uint32_t>(text.size()), &error_offset, &error));
  if (ts::memory_ran_out()) return std::unexpected(out_of_memory(lang));
  if (query) return query;
  return std::unexpected(
      VornikError::invalid_query(std::string(lang.as_str()), query_error_message(text, error_offset, error)));
}

std::optional<std::uint32_t> capture_id(const TSQuery* query, std::string_view name) {
  const std::uint32_t count = ts_query_capture_count(query);
  for (std::uint32_t id = 0; id < count; ++id) {
    std::uint32_t length = 0;
    const char* capture = ts_query_capture_name_for_id(query, id, &length);
    if (std::string_view(capture, length) == name) return id;
  }
  return std::nullopt;
}

void for_each_match(TSNode root, const TSQuery* query, const std::function<void(const TSQueryMatch&)>& on_match) {
  ts::QueryCursor cursor(ts_query_cursor_new());
  // A tree with fewer nodes than a band cannot be a band deep.
  std::vector<TSNode> deeper;
  if (ts_node_descendant_count(root) > kBandDepth) deeper = band_roots(root);
  if (deeper.empty()) {
    run_from(cursor.get(), query, root, UINT32_MAX, on_match);
    return;
  }
  run_from(cursor.get(), query, root, kBandDepth - 1, on_match);
  for (TSNode band_root : deeper) run_from(cursor.get(), query, band_root, kBandDepth - 1, on_match);
}

}  // namespace vornik::extract
