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
  static constexpr auto grammar = tree_sitter_solidity;
  static constexpr frame::QueryCheck kQueries[] = {{solidity::kCallQuery, frame::QueryUse::Calls}};
  using Syntax = solidity::Syntax;
  static constexpr auto syntax = solidity::syntax;
  static constexpr auto namespaces = solidity::namespaces;
  static constexpr auto collect_declarations = solidity::collect_declarations;
  static constexpr auto walk_file = solidity::walk_file;
};

}  // namespace

Result<FileFacts> SolidityExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<SolidityTraits>(source, path);
}

}  // namespace vornik::extract
