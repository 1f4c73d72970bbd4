// The facts record from the lists the passes built.
#include "extract/frame/facts.hpp"

#include <algorithm>

#include "extract/scope_index.hpp"

namespace vornik::extract::frame {

using graph::Binding;
using graph::Reference;
using graph::Scope;
using graph::Symbol;

graph::FileFacts finish_facts(Language lang, std::string_view path, std::vector<Symbol> symbols,
                              std::vector<Reference> references, std::vector<Scope> scopes,
                              std::span<PendingBinding> locals, std::vector<Binding> definitions) {
  const ScopeIndex index(scopes);  // one index serves the references and both groups of bindings
  attach_reference_scopes(references, index);
  // Counted before any binding is built, so one reserve can hold locals, definitions and imports:
  // with 3 locals, 5 definitions and 2 Import references, the reserve is for 10.
  const auto imports = static_cast<std::size_t>(std::count_if(
      references.begin(), references.end(), [](const Reference& ref) { return ref.role == graph::RefRole::Import; }));
  std::vector<Binding> bindings;
  if (!locals.empty()) {
    bindings.reserve(locals.size() + definitions.size() + imports);
    std::size_t piece = 0;  // locals come in walk order: their offsets mostly ascend
    for (PendingBinding& local : locals) {
      if (local.name.empty()) continue;  // a MISSING name node binds nothing
      const std::optional<std::uint64_t> scope = index.innermost(local.intro, piece);
      // A local for which no scope is found counts as being in scope 0 here, so it is dropped as
      // well.
      if (local.unless_in_module_scope && scope.value_or(0) == 0) continue;
      // A local with no innermost scope fails this test and is dropped.
      if (local.only_in_function_scope && !(scope && (scopes[*scope].kind == graph::ScopeKind::Function ||
                                                       scopes[*scope].kind == graph::ScopeKind::Block)))
        continue;
      // The name is moved out, so the caller's locals are left holding moved-from names.
      bindings.push_back(Binding{scope.value_or(0), std::move(local.name), local.intro, local.kind,
                                 graph::BindingTarget::local(), std::move(local.type_name)});
    }
  }
  // When locals is empty, nothing was reserved, so append takes over the storage of definitions
  // instead of moving each binding; the reserve below then makes room for the imports.
  append(bindings, std::move(definitions));
  if (imports > 0) {
    bindings.reserve(bindings.size() + imports);
    append_import_bindings(bindings, references, index);
  }

  graph::FileFacts facts;
  facts.file = std::string(path);
  facts.lang = std::string(lang.as_str());
  facts.symbols = std::move(symbols);
  facts.references = std::move(references);
  facts.scopes = std::move(scopes);
  facts.bindings = std::move(bindings);
  return facts;
}

}  // namespace vornik::extract::frame
