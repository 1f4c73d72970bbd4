// SQL inside a string literal: the literal's raw text is parsed with the sql grammar and every
// table or view it names becomes a cross-artifact type reference placed in the host file.
#include "extract/embedded_sql.hpp"

#include <algorithm>

#include "core/per_thread.hpp"
#include "extract/grammars.hpp"
#include "extract/sql/sql.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {
namespace {

// Line and column of increasing byte offsets, counted from a known position of the source.
// Each call scans only the bytes since the previous one, so a literal costs its own length.
class ForwardPosition {
 public:
  ForwardPosition(std::string_view source, std::uint64_t byte, TSPoint point)
      : source_(source), origin_{byte, point.row + 1, byte - point.column}, at_(origin_) {}

  /// Moves to `byte` (at or after the known position) and gives its 1-based line and 0-based column.
  std::pair<std::uint32_t, std::uint32_t> advance_to(std::uint64_t byte) {
    if (byte < at_.byte) at_ = origin_;  // never expected: entities come in document order
    const std::uint64_t end = std::min<std::uint64_t>(byte, source_.size());
    for (; at_.byte < end; ++at_.byte) {
      if (source_[at_.byte] == '\n') {
        ++at_.line;
        at_.line_start = at_.byte + 1;
      }
    }
    return {at_.line, static_cast<std::uint32_t>(byte - at_.line_start)};
  }

 private:
  struct Position {
    std::uint64_t byte;        // bytes before this one are counted
    std::uint32_t line;        // 1-based line of `byte`
    std::uint64_t line_start;  // offset just after the last line feed before `byte`, else 0
  };
  std::string_view source_;
  Position origin_;
  Position at_;
};

}  // namespace

void emit_embedded_sql_refs(TSNode argument, std::string_view content_kind, std::string_view source,
                            std::string_view path, std::vector<graph::Reference>& refs) {
  const std::optional<TSNode> content = child_of_kind(argument, content_kind);
  if (!content) return;
  // Raw slice: escapes stay as written. Invalid UTF-8 reads as "<invalid utf8>", which names no table.
  const std::string_view sql = node_text(*content, source);

  // Literals are many and short: one parser and one list of names per thread serve them all.
  TSParser* parser = ts::kept_parser();
  static memory::PerThread<std::vector<SqlEntityRef>> kept_entities;
  std::vector<SqlEntityRef>& entities = kept_entities.in_call();
  if (parser == nullptr) return;
  entities.clear();
  {
    const std::optional<ts::ParsedTree> parsed = ts::parse_text_with(parser, tree_sitter_sql(), sql);
    if (!parsed) {
      // A text that spent its allowances gives no names, as the same text does everywhere; one the
      // process had no memory for ends the file's extraction instead of leaving its names out.
      if (ts::last_parse_use().out_of_memory) ts::note_out_of_memory();
      return;
    }
    collect_entity_refs(parsed->root(), sql, entities);
  }  // tree released here
  if (entities.empty()) return;

  // The host tree already knows where the literal starts; lines are counted on from there.
  const std::uint64_t base = ts_node_start_byte(*content);
  ForwardPosition position(source, base, ts_node_start_point(*content));
  for (SqlEntityRef& entity : entities) {
    const std::uint64_t byte = base + entity.byte;
    const auto [line, col] = position.advance_to(byte);
    graph::Reference& ref = refs.emplace_back();
    ref.name = std::move(entity.name);
    ref.occ = graph::Occurrence{shared_path(path), line, col, byte};
    ref.role = graph::RefRole::TypeRef;
    ref.qualifier = std::move(entity.schema);
    ref.cross_artifact = true;
  }
}

}  // namespace vornik::extract
