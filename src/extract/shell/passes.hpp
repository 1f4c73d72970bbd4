// The passes of the Shell front end, shared between its files: namespaces and function symbols
// (shell.cpp), and the one walk that feeds the call, read, write, scope and binding passes
// (walk.cpp).
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "extract/frame/budgets.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::shell {

/// The node kinds the passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  FunctionDefinition, Command, CommandName, Word, VariableName, SimpleExpansion, Expansion, VariableAssignment,
  DeclarationCommand, ForStatement,
};

/// Node kinds and field ids of tree_sitter_bash(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, name, variable;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// The call query: commands named by a plain word.
inline constexpr std::string_view kCallQuery = "\n(command\n  name: (command_name\n    (word) @callee))\n";
static_assert(kCallQuery.size() == 53);

using WalkResult = frame::WalkResult;

/// The call, read and write passes, the scopes and the local bindings, in one walk.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::shell
