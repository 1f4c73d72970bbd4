// The Go front end: top-level symbols, then references, scopes and bindings of one Go file.
#include <iterator>

#include "extract/frontends.hpp"
#include "extract/go/passes.hpp"
#include "extract/grammars.hpp"
#include "extract/frame/budgets.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/walk.hpp"

namespace vornik::extract {
namespace {

// Moves every element of `from` onto the end of `to`, reserving first so that `to` grows at most
// once; `from` keeps its size but holds moved-from elements.
template <class T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  to.reserve(to.size() + from.size());
  std::move(from.begin(), from.end(), std::back_inserter(to));
}

// A call's qualifier is its operand's whole text, so a chain of n calls holds n² bytes of them.
std::uint64_t qualifier_bytes(const go::WalkResult& walked) {
  // Sums the qualifier lengths of all calls. For `a.b().c().d()` the three qualifiers are "a",
  // "a.b()" and "a.b().c()", so 1 + 5 + 9 = 15 bytes.
  std::uint64_t bytes = 0;
  for (const go::FoundRef& call : walked.calls) bytes += call.qualifier.size();
  return bytes;
}

// The references of the passes in pass order, each built once in its final place.
std::vector<graph::Reference> build_references(const go::WalkResult& walked, std::string_view path) {
  // This array fixes the pass order: calls, then imports, types, reads and writes. The references
  // come out in this order.
  const std::vector<go::FoundRef>* passes[] = {&walked.calls, &walked.imports, &walked.types, &walked.reads,
                                               &walked.writes};
  std::size_t count = 0;
  for (const auto* found : passes) count += found->size();
  // The vector is sized to the total up front, so each Reference is default-constructed once and
  // then filled in place through `at`.
  std::vector<graph::Reference> references(count);
  std::size_t at = 0;
  // One shared copy of the path serves as the file of every occurrence.
  const graph::SharedText file = shared_path(path);
  for (const auto* found : passes) {
    for (const go::FoundRef& from : *found) {
      graph::Reference& ref = references[at++];
      ref.name = std::string(from.name);
      ref.occ = graph::Occurrence{file, from.line, from.col, from.byte};
      ref.role = from.role;
      // Only calls through a selector set `has_qualifier`; every other reference leaves its
      // qualifier at the default.
      if (from.has_qualifier) ref.qualifier = std::string(from.qualifier);
      // The found context matters only for type references, so other roles keep the Reference's
      // default.
      if (from.role == graph::RefRole::TypeRef) ref.type_ref_ctx = from.context;
    }
  }
  return references;
}

}  // namespace

Result<FileFacts> GoExtractor::extract_facts(std::string_view source, std::string_view path) {
  // A parse failure returns its error before anything else is computed.
  Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_go(), source, path);
  if (!parsed) return std::unexpected(parsed.error());
  const TSNode root = parsed->root();
  const go::Syntax& grammar = go::syntax();

  // The package name is empty when the file has no package clause; the namespaces are derived from
  // the path together with that optional name.
  const std::optional<std::string> package = go::package_name(root, grammar, source);
  const std::vector<std::string> namespaces = go::namespaces(path, package);
  const ExtractContext ctx{source, path, Language::Go};
  // The call query must compile for this grammar; if it does not, the file fails with that error
  // before the walk starts.
  if (Result<void> checked = go::check_call_query(); !checked) return std::unexpected(checked.error());

  // Symbols come from the root's children, which the walk of the other passes meets first.
  std::vector<graph::Symbol> symbols;
  // An absent package compares unequal to "main", so a file without a package clause is never
  // treated as the main package.
  const bool is_main_package = package == "main";
  // The walk calls this lambda with the root's children, so the symbols are collected during the
  // same traversal that gathers the other passes' facts.
  go::WalkResult walked = go::walk_file(root, grammar, source, [&](TSNode child, go::Scratch& scratch) {
    go::collect_symbols(child, grammar, ctx, namespaces, is_main_package, scratch, symbols);
  });
  // Definition bindings are taken before the module symbol is appended, so the module symbol gets
  // no definition binding.
  std::vector<graph::Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Language::Go, namespaces, path, source.size()));

  // The qualifier limit is checked before any reference is built, so oversized qualifier text is
  // never copied into strings.
  if (qualifier_bytes(walked) > frame::kMaxQualifierBytesPerFile) {
    return std::unexpected(frame::too_much_qualifier_text(path));
  }
  std::vector<graph::Reference> references = build_references(walked, path);
  // Scopes can only be attached once the references exist, so this step must follow
  // `build_references`.
  attach_reference_scopes(references, walked.scopes);

  // Bindings are ordered as the walk's local and parameter bindings, then definitions, then
  // imports. Import bindings are derived from the finished references and scopes.
  std::vector<graph::Binding> bindings = std::move(walked.bindings);
  append(bindings, std::move(definitions));
  append(bindings, import_bindings(references, walked.scopes));

  // The facts take the walk's scopes by move, so `walked` must not be read after this.
  return FileFacts{std::string(path), "go", std::move(symbols), std::move(references),
                   std::move(walked.scopes), std::move(bindings), {}};
}

}  // namespace vornik::extract
