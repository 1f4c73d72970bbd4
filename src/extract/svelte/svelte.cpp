// The Svelte front end: each script element of a component is extracted as TypeScript on
// its own, and the results are moved onto the component's byte offsets, lines and scopes.

#include <algorithm>
#include <utility>

#include "extract/ecmascript/ecmascript.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"

namespace vornik::extract {
namespace {

// Script elements in document order; nothing inside a script element is searched.
std::vector<TSNode> collect_script_elements(TSNode root) {
  std::vector<TSNode> scripts;
  walk_preorder(root, [&](const WalkNode& at) {
    if (std::string_view(ts_node_type(at.node)) != "script_element") return true;
    scripts.push_back(at.node);
    return false;
  });
  return scripts;
}

// Moves one script's facts, extracted from the text starting at `shift`, onto the component.
class Rebase {
 public:
  Rebase(std::string_view path, const LineIndex& lines, std::uint64_t source_len)
      : path_(path), lines_(lines), source_len_(source_len) {}

  void append(FileFacts& into, FileFacts script, std::uint64_t shift) const {
    const std::uint64_t scope_base = into.scopes.size();
    for (graph::Symbol& symbol : script.symbols) {
      if (symbol.kind == graph::SymbolKind::Module) continue;  // the component has its own
      symbol.file = shared_path(path_);
      symbol.span.start += shift;
      symbol.span.end += shift;
      symbol.line = lines_.line_of(std::min(symbol.span.start, source_len_));
      into.symbols.push_back(std::move(symbol));
    }
    for (graph::Reference& ref : script.references) {
      graph::Occurrence& occ = ref.occ;
      occ.file = shared_path(path_);
      occ.byte += shift;
      const std::uint64_t at = std::min(occ.byte, source_len_);
      occ.line = lines_.line_of(at);
      occ.col = lines_.column_of(at);
      if (ref.scope) *ref.scope += scope_base;
      into.references.push_back(std::move(ref));
    }
    const std::size_t first_scope = into.scopes.size();
    for (graph::Scope& scope : script.scopes) {
      scope.span.start += shift;
      scope.span.end += shift;
      if (scope.parent) *scope.parent += scope_base;
      into.scopes.push_back(std::move(scope));
    }
    // The script's own root scope hangs under the component's.
    if (into.scopes.size() > first_scope) into.scopes[first_scope].parent = 0;
    for (graph::Binding& binding : script.bindings) {
      binding.intro += shift;
      binding.scope += scope_base;
      into.bindings.push_back(std::move(binding));
    }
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
    std::optional<TSNode> raw = child_of_kind(script, "raw_text");
    if (!raw) continue;
    const std::uint64_t shift = ts_node_start_byte(*raw);
    // A script that is not valid UTF-8 is read as empty: it still gets its (empty) root scope.
    const std::string_view text = node_text_if_valid(*raw, source).value_or(std::string_view());
    auto script_facts = extract_ecmascript(text, path, Language::Svelte, nullptr);
    if (!script_facts) return std::unexpected(std::move(script_facts.error()));
    rebase.append(facts, std::move(*script_facts), shift);
  }

  facts.symbols.push_back(
      module_symbol(Language::Svelte, ecmascript::module_namespaces(path), path, source.size()));
  return facts;
}

}  // namespace vornik::extract
