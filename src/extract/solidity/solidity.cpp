// The Solidity front end: namespaces from the path, declarations of the source file and of
// contract, library and interface bodies, then calls, inheritance, imports, type references,
// reads, writes, scopes and bindings, the last of them from one walk of the tree.
#include "extract/frontends.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/grammars.hpp"
#include "extract/solidity/passes.hpp"

namespace vornik::extract {

namespace {

// What the order of passes takes from Solidity.
struct SolidityTraits {
  static constexpr Language kLanguage = Language::Solidity;
  static const TSLanguage* grammar() { return tree_sitter_solidity(); }
  static constexpr frame::QueryCheck kQueries[] = {{solidity::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = solidity::Syntax;
  using Input = frame::Input<Syntax>;
  static const Syntax& syntax() { return solidity::syntax(); }
  static std::vector<std::string> namespaces(const Input& in) { return solidity::namespaces(in.path()); }
  static Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                           std::vector<Symbol>& symbols) {
    return solidity::collect_declarations(in.root, in.syntax, in.ctx, in.text, namespaces, symbols);
  }
  static Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
    return solidity::walk_file(in, module_id_text);
  }
};

}  // namespace

Result<FileFacts> SolidityExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<SolidityTraits>(source, path);
}

}  // namespace vornik::extract
