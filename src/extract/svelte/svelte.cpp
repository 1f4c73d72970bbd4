// The Svelte front end: each script element of a component is extracted as TypeScript on
// its own, and the results are moved onto the component's byte offsets, lines and scopes.

#include <algorithm>
#include <utility>

#include "extract/ecmascript/ecmascript.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/walk.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/line_index.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {
namespace {

enum class Kind : std::uint8_t { Other, ScriptElement, RawText };

const frame::KindTable<Kind>& kinds() {
  static const frame::KindTable<Kind> table(tree_sitter_svelte(),
                                            {{"script_element", Kind::ScriptElement}, {"raw_text", Kind::RawText}});
  return table;
}

// Script elements in document order; nothing inside a script element is searched.
std::vector<TSNode> collect_script_elements(TSNode root) {
  struct Frame {
    bool in_script = false;
  };
  std::vector<TSNode> scripts;
  const frame::KindTable<Kind>& table = kinds();
  frame::walk_frames<Frame>(root, [&](TSNode node, TSFieldId, const std::vector<Frame>& ancestors) {
    if (!ancestors.empty() && ancestors.back().in_script) return Frame{true};
    if (table.kind(node) != Kind::ScriptElement) return Frame{};
    scripts.push_back(node);
    return Frame{true};
  });
  return scripts;
}

// Moves one script's facts, extracted from the text starting at `shift`, onto the component.
class Rebase {
 public:
  Rebase(std::string_view path, const LineIndex& lines, std::uint64_t source_len)
      : path_(path), lines_(lines), source_len_(source_len) {}

  // The script's records are adjusted where they are and appended list by list: the first
  // script's lists become the component's, without a copy.
  void append(FileFacts& into, FileFacts script, std::uint64_t shift) const {
    const std::uint64_t scope_base = into.scopes.size();
    const graph::SharedText& file = shared_path(path_);
    std::erase_if(script.symbols, [](const graph::Symbol& symbol) {
      return symbol.kind == graph::SymbolKind::Module;  // the component has its own
    });
    for (graph::Symbol& symbol : script.symbols) {
      symbol.file = file;
      symbol.span.start += shift;
      symbol.span.end += shift;
      symbol.line = lines_.line_of(std::min(symbol.span.start, source_len_));
    }
    frame::append(into.symbols, std::move(script.symbols));
    for (graph::Reference& ref : script.references) {
      graph::Occurrence& occ = ref.occ;
      occ.file = file;
      occ.byte += shift;
      const std::uint64_t at = std::min(occ.byte, source_len_);
      occ.line = lines_.line_of(at);
      occ.col = lines_.column_of(at);
      if (ref.scope) *ref.scope += scope_base;
    }
    frame::append(into.references, std::move(script.references));
    for (graph::Scope& scope : script.scopes) {
      scope.span.start += shift;
      scope.span.end += shift;
      if (scope.parent) *scope.parent += scope_base;
    }
    // The script's own root scope hangs under the component's.
    if (!script.scopes.empty()) script.scopes.front().parent = 0;
    frame::append(into.scopes, std::move(script.scopes));
    for (graph::Binding& binding : script.bindings) {
      binding.intro += shift;
      binding.scope += scope_base;
    }
    frame::append(into.bindings, std::move(script.bindings));
  }

 private:
  std::string_view path_;
  const LineIndex& lines_;
  std::uint64_t source_len_;
};

}  // namespace

Result<FileFacts> SvelteExtractor::extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(tree_sitter_svelte(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));

  FileFacts facts;
  facts.file = std::string(path);
  facts.lang = std::string(Language(Language::Svelte).as_str());
  facts.scopes.push_back(graph::Scope{std::nullopt, {0, source.size()}, graph::ScopeKind::Module});

  const LineIndex lines(source);
  const Rebase rebase(path, lines, source.size());
  for (TSNode script : collect_script_elements(parsed->root())) {
    const std::optional<TSNode> raw = frame::first_child_of_kind(kinds(), script, Kind::RawText);
    if (!raw) continue;
    const std::uint64_t shift = ts_node_start_byte(*raw);
    // A script that is not valid UTF-8 is read as empty: it still gets its (empty) root scope.
    const std::string_view text = node_text_if_valid(*raw, source).value_or(std::string_view());
    auto script_facts = extract_ecmascript(text, path, Language::Svelte, nullptr);
    if (!script_facts) return std::unexpected(std::move(script_facts.error()));
    rebase.append(facts, std::move(*script_facts), shift);
  }

  facts.symbols.push_back(
      module_symbol(Language::Svelte, ecmascript::namespaces(path), path, source.size()));
  return facts;
}

}  // namespace vornik::extract
