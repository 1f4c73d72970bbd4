// The Python front end: namespaces from the path, module-level definitions (which bind their
// names) and class members (which do not), the __main__ guard on the Module symbol, then calls,
// inheritance, imports, type references, reads, writes, SQL of bound calls, scopes and local
// bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/python/passes.hpp"

namespace vornik::extract {

using graph::Symbol;

namespace {

// What the order of passes takes from Python.
struct PythonTraits {
  static constexpr Language kLanguage = Language::Python;
  static const TSLanguage* grammar() { return tree_sitter_python(); }
  static constexpr const auto& kQueries = python::kQueries;
  using Syntax = python::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return python::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return python::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    python::collect_declarations(in, namespaces, symbols);
    return {};
  }
  static void collect_unbound_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    python::collect_class_members(in, namespaces, symbols);
  }
  static std::vector<graph::EntryPoint> module_entry_points(const Input& in) {
    if (python::has_main_guard(in)) return {graph::EntryPoint::main()};
    return {};
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text,
                                             const BindingRules& rules) {
    return python::walk_file(in, module_id_text, rules);
  }
};

}  // namespace

Result<FileFacts> extract_python(std::string_view source, std::string_view path, const BindingRules& rules) {
  return frame::extract_facts<PythonTraits>(source, path, rules);
}

}  // namespace vornik::extract
