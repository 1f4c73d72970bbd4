// The Pascal front end: namespaces from the unit or program heading (else the path), the types of
// a unit's interface and the procedure bodies, then calls with qualifiers, inheritance, imports,
// type references, reads, writes, scopes and parameter bindings, the last of them from one walk.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/pascal/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Pascal.
struct PascalTraits {
  static constexpr Language kLanguage = Language::Pascal;
  static const TSLanguage* grammar() { return tree_sitter_pascal(); }
  static constexpr frame::QueryCheck kQueries[] = {{pascal::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = pascal::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return pascal::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return pascal::namespaces(in.root, in.syntax, in.source(), in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return pascal::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return pascal::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> PascalExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<PascalTraits>(source, path);
}

}  // namespace vornik::extract
