// The order of passes every front end runs, written once over a language's traits. Each pass
// is a static function or a constant naming the language's own, as in
// `static constexpr auto walk_file = java::walk_file;`:
//
//   struct Traits {
//     static constexpr Language kLanguage;
//     const TSLanguage* grammar();
//     static constexpr QueryCheck kQueries[];       // the call query, then the marking queries
//     using Syntax = ...;                            // the grammar's kinds and field ids
//     const Syntax& syntax();
//     std::vector<std::string> namespaces(const Input<Syntax>&);
//     Result<void> collect_declarations(const Input<Syntax>&, std::span<const std::string> namespaces,
//                                       std::vector<Symbol>&);
//     Result<WalkResult> walk_file(const Input<Syntax>&, std::string_view module_id_text);
//     // optional: a reference pass of the language's own, run after the imports
//     void own_references(const Input<Syntax>&, std::span<const std::string> namespaces,
//                         std::vector<Reference>&);
//     // optional: the type references after the writes instead of before the reads
//     static constexpr bool kTypeReferencesLast = true;
//     // optional: the FFI exports among the definition symbols, which the facts then carry
//     std::vector<graph::FfiExport> ffi_exports(const Input<Syntax>&, std::span<const Symbol>);
//     // optional: the outcome of checking kQueries, for languages whose traits share a grammar
//     // and would otherwise each compile the queries again
//     Result<void> checked_queries();
//     // optional: symbols that bind no name, appended after the Definition bindings are taken
//     void collect_unbound_declarations(const Input<Syntax>&, std::span<const std::string> namespaces,
//                                       std::vector<Symbol>&);
//     // optional: the entry points of the file itself, set on the Module symbol
//     std::vector<graph::EntryPoint> module_entry_points(const Input<Syntax>&);
//   };
//
// Namespaces, definition symbols, their Definition bindings, the FFI exports, the Module symbol
// (last, with no binding of its own), then the references in pass order, the scopes, the
// reference scopes and the bindings: local, definition, import. Inputs the entry point gets
// beyond source and path (query-binding rules) go to extract_facts after them, and on to walk_file
// after the module identifier's text.
#pragma once

#include <tree_sitter/api.h>

#include <concepts>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/spare_lists.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "graph/types.hpp"
#include "core/lang.hpp"

namespace vornik::extract::frame {

/// What every pass of one file reads.
template <class Syntax>
struct Input {
  TSNode root;
  const Syntax& syntax;
  const SourceText& text;
  ExtractContext ctx;  // the whole source, the path, the language

  std::string_view source() const { return ctx.source; }
  std::string_view path() const { return ctx.path; }
};

/// What one walk of the tree found, each pass in its own list so the result reads as if the
/// passes had run one after another; a language leaves the lists of passes it lacks empty.
/// The reference lists come from the thread's spare lists and go back to them with the result.
struct WalkResult {
  WalkResult() = default;
  WalkResult(WalkResult&&) = default;
  WalkResult& operator=(WalkResult&&) = default;
  ~WalkResult() {
    for (std::vector<graph::Reference>* list : {&calls, &inheritance, &imports, &types, &reads, &writes})
      give_back(std::move(*list));
  }

  std::vector<graph::Reference> calls = spare_reference_list(), inheritance = spare_reference_list(),
                                imports = spare_reference_list(), types = spare_reference_list(),
                                reads = spare_reference_list(), writes = spare_reference_list();
  std::vector<graph::Scope> scopes;
  std::vector<PendingBinding> bindings;
};

template <class Traits>
concept HasFfiExports = requires(const Input<typename Traits::Syntax>& in, std::span<const graph::Symbol> symbols) {
  { Traits::ffi_exports(in, symbols) } -> std::same_as<std::vector<graph::FfiExport>>;
};

template <class Traits>
concept HasOwnReferences = requires(const Input<typename Traits::Syntax>& in, std::span<const std::string> namespaces,
                                    std::vector<graph::Reference>& references) {
  Traits::own_references(in, namespaces, references);
};

template <class Traits>
concept HasTypeReferencesLast = Traits::kTypeReferencesLast;

template <class Traits>
concept HasSharedQueryCheck = requires {
  { Traits::checked_queries() } -> std::same_as<Result<void>>;
};

template <class Traits>
concept HasUnboundDeclarations = requires(const Input<typename Traits::Syntax>& in,
                                          std::span<const std::string> namespaces,
                                          std::vector<graph::Symbol>& symbols) {
  Traits::collect_unbound_declarations(in, namespaces, symbols);
};

template <class Traits>
concept HasModuleEntryPoints = requires(const Input<typename Traits::Syntax>& in) {
  { Traits::module_entry_points(in) } -> std::same_as<std::vector<graph::EntryPoint>>;
};

/// The facts of one file by the order of passes above, or the first error.
template <class Traits, class... WalkInputs>
Result<graph::FileFacts> extract_facts(std::string_view source, std::string_view path,
                                       const WalkInputs&... walk_inputs) {
  auto parsed = ts::parse_file(Traits::grammar(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out until it is known.
  static QueriesCheckedOnce checked;
  const Result<void> queries = checked.check([] {
    if constexpr (HasSharedQueryCheck<Traits>) return Traits::checked_queries();
    else return check_queries(Traits::grammar(), Traits::kLanguage, Traits::kQueries);
  });
  const SourceText text(source);
  const Input<typename Traits::Syntax> in{parsed->root(), Traits::syntax(), text,
                                          ExtractContext{source, path, Traits::kLanguage}};

  const std::vector<std::string> namespaces = Traits::namespaces(in);
  std::vector<graph::Symbol> symbols;
  if (Result<void> declared = Traits::collect_declarations(in, namespaces, symbols); !declared)
    return std::unexpected(std::move(declared.error()));
  std::vector<graph::Binding> definitions = definition_bindings(symbols);
  [[maybe_unused]] std::vector<graph::FfiExport> ffi_exports;
  if constexpr (HasFfiExports<Traits>) ffi_exports = Traits::ffi_exports(in, symbols);
  if constexpr (HasUnboundDeclarations<Traits>) Traits::collect_unbound_declarations(in, namespaces, symbols);
  symbols.push_back(module_symbol(Traits::kLanguage, namespaces, path, source.size()));
  if constexpr (HasModuleEntryPoints<Traits>) symbols.back().entry_points = Traits::module_entry_points(in);
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  Result<WalkResult> walk = Traits::walk_file(in, module_id_text, walk_inputs...);
  if (!walk) return std::unexpected(std::move(walk.error()));
  WalkResult& walked = *walk;
  // References are large records: each is moved once, into one list of the exact size (the walk's
  // own lists go back to the thread's spares with `walked`), unless the walk handed them all over
  // in such a list already.
  const std::size_t walked_references = walked.calls.size() + walked.inheritance.size() + walked.imports.size() +
                                        walked.types.size() + walked.reads.size() + walked.writes.size();
  std::vector<graph::Reference> references;
  const auto move_in = [&references](std::vector<graph::Reference>& list) {
    references.insert(references.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  };
  if (walked.calls.size() == walked_references && walked.calls.capacity() == walked_references) {
    references.swap(walked.calls);
  } else {
    references.reserve(walked_references);
    move_in(walked.calls);
  }
  move_in(walked.inheritance);
  move_in(walked.imports);
  if constexpr (HasOwnReferences<Traits>) Traits::own_references(in, namespaces, references);
  if constexpr (!HasTypeReferencesLast<Traits>) move_in(walked.types);
  move_in(walked.reads);
  move_in(walked.writes);
  if constexpr (HasTypeReferencesLast<Traits>) move_in(walked.types);
  graph::FileFacts facts = finish_facts(Traits::kLanguage, path, std::move(symbols), std::move(references),
                                        std::move(walked.scopes), walked.bindings, std::move(definitions));
  if constexpr (HasFfiExports<Traits>) facts.ffi_exports = std::move(ffi_exports);
  return facts;
}

}  // namespace vornik::extract::frame
