// The passes of the Pascal front end, shared between its files: namespaces and declarations
// (declarations.cpp) and the one walk that feeds the reference, scope and binding passes
// (walk.cpp). pascal.cpp runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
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

namespace vornik::extract::pascal {

/// The node kinds the Pascal passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // files and declarations
  Unit, Program, Interface, Implementation, ModuleName, DeclUses, DeclTypes, DeclType, DeclClass, DeclIntf,
  DeclEnum, DeclEnumValue, DeclField, DeclProc, DeclSection, DefProc, DeclArg, DeclVar, DeclConst, DeclLabel,
  KRecord, KPrivate, KProtected, KPublic, KPublished, KStrict,
  // names and types
  Identifier, Type, Typeref, VarAssignDef, VarDef,
  // expressions and statements
  ExprCall, ExprDot, Assignment, Block,
};

/// Node kinds and field ids of tree_sitter_pascal(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, entity, header, lhs, name, rhs, type;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// Calls of a plain name, and of a name after a dot, whose left-hand name becomes the qualifier.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (exprCall entity: (identifier) @callee)\n  (exprCall entity: (exprDot lhs: (identifier) @qualifier rhs: "
    "(identifier) @callee))\n]\n";
static_assert(kCallQuery.size() == 133);

/// The unit or program heading's first name; without one, the path's parts.
std::vector<std::string> namespaces(const Input& in);

/// The types of a unit's interface with their members, and the procedure bodies of its
/// implementation or of a program. MalformedFacts when the identifiers would hold more than
/// frame::kMaxDescriptorsPerFile descriptors (a path of absurdly many folders).
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

using WalkResult = frame::WalkResult;

/// Calls with their qualifiers, inheritance, imports, type references, reads, writes, scopes and
/// parameter bindings, in one walk. `module_id_text` is the display text of the Module symbol's
/// identifier, the source module of every import.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::pascal
