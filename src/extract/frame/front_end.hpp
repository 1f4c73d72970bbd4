// The order of passes every front end runs, written once over a language's traits:
//
//   struct Traits {
//     static constexpr Language kLanguage;
//     static const TSLanguage* grammar();
//     static constexpr QueryCheck kQueries[];       // the call query, then the marking queries
//     using Syntax = ...;                            // the grammar's kinds and field ids
//     static const Syntax& syntax();
//     static std::vector<std::string> namespaces(const Input<Syntax>&);
//     static Result<void> collect_declarations(const Input<Syntax>&, std::span<const std::string> namespaces,
//                                              std::vector<Symbol>&);
//     static Result<WalkResult> walk_file(const Input<Syntax>&, std::string_view module_id_text);
//     // optional: a reference pass of the language's own, run after the imports
//     static void own_references(const Input<Syntax>&, std::span<const std::string> namespaces,
//                                std::vector<Reference>&);
//   };
//
// Namespaces, definition symbols, their Definition bindings, the Module symbol (last, with no
// binding of its own), then the references in pass order, the scopes, the reference scopes and
// the bindings: local, definition, import.
#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "graph/types.hpp"
#include "lang.hpp"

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
struct WalkResult {
  std::vector<Reference> calls, inheritance, imports, types, reads, writes;
  std::vector<Scope> scopes;
  std::vector<PendingBinding> bindings;
};

template <class Traits>
concept HasOwnReferences = requires(const Input<typename Traits::Syntax>& in, std::span<const std::string> namespaces,
                                    std::vector<Reference>& references) {
  Traits::own_references(in, namespaces, references);
};

/// The facts of one file by the order of passes above, or the first error.
template <class Traits>
Result<graph::FileFacts> extract_facts(std::string_view source, std::string_view path) {
  auto parsed = ts::parse_file(Traits::grammar(), source, path);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // The walk finds what the queries match; their texts are fixed, so whether they compile and
  // carry their captures is worked out once per process.
  static const Result<void> queries = check_queries(Traits::grammar(), Traits::kLanguage, Traits::kQueries);
  const SourceText text(source);
  const Input<typename Traits::Syntax> in{parsed->root(), Traits::syntax(), text,
                                          ExtractContext{source, path, Traits::kLanguage}};

  const std::vector<std::string> namespaces = Traits::namespaces(in);
  std::vector<Symbol> symbols;
  if (Result<void> declared = Traits::collect_declarations(in, namespaces, symbols); !declared)
    return std::unexpected(std::move(declared.error()));
  std::vector<Binding> definitions = definition_bindings(symbols);
  symbols.push_back(module_symbol(Traits::kLanguage, namespaces, path, source.size()));
  const std::string module_id_text = symbols.back().id.to_scip_string();

  if (!queries) return std::unexpected(queries.error());
  Result<WalkResult> walk = Traits::walk_file(in, module_id_text);
  if (!walk) return std::unexpected(std::move(walk.error()));
  WalkResult& walked = *walk;
  std::vector<Reference> references = std::move(walked.calls);
  // References are large records: each is moved once, into room made for all of the walk's.
  references.reserve(references.size() + walked.inheritance.size() + walked.imports.size() + walked.types.size() +
                     walked.reads.size() + walked.writes.size());
  append(references, std::move(walked.inheritance));
  append(references, std::move(walked.imports));
  if constexpr (HasOwnReferences<Traits>) Traits::own_references(in, namespaces, references);
  append(references, std::move(walked.types));
  append(references, std::move(walked.reads));
  append(references, std::move(walked.writes));
  return finish_facts(Traits::kLanguage, path, std::move(symbols), std::move(references), std::move(walked.scopes),
                      walked.bindings, std::move(definitions));
}

}  // namespace vornik::extract::frame
