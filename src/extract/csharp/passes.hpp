// The passes of the C# front end, shared between its files: namespaces and the declaration
// walk (declarations.cpp) and the one walk that feeds the reference, scope and binding
// passes (walk.cpp). csharp.cpp runs them in their fixed order.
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

namespace vornik::extract::csharp {

/// The node kinds the C# passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations
  NamespaceDeclaration, FileScopedNamespaceDeclaration, ClassDeclaration, RecordDeclaration, StructDeclaration,
  InterfaceDeclaration, EnumDeclaration, MethodDeclaration, ConstructorDeclaration, PropertyDeclaration,
  FieldDeclaration, EnumMemberDeclaration, VariableDeclaration, VariableDeclarator, Modifier, UsingDirective,
  BaseList, Parameter,
  // names and types
  Identifier, QualifiedName, GenericName, PredefinedType, ArrayType, NullableType, ImplicitType,
  // expressions and statements
  InvocationExpression, MemberAccessExpression, ObjectCreationExpression, AssignmentExpression, This, Block,
  LocalDeclarationStatement, ForeachStatement, CatchClause, CatchDeclaration,
};

/// Node kinds and field ids of tree_sitter_c_sharp(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, expression, function, left, name, parameters, returns, type;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// The call query: plain, generic and member calls (the receiver as qualifier) and `new`.
inline constexpr std::string_view kCallQuery =
    "\n[\n"
    "  (invocation_expression function: (identifier) @callee)\n"
    "  (invocation_expression function: (generic_name (identifier) @callee))\n"
    "  (invocation_expression function: (member_access_expression expression: (_) @qualifier name: (identifier) "
    "@callee))\n"
    "  (invocation_expression function: (member_access_expression expression: (_) @qualifier name: (generic_name "
    "(identifier) @callee)))\n"
    "  (invocation_expression function: (member_access_expression expression: \"this\" name: (identifier) "
    "@callee))\n"
    "  (invocation_expression function: (member_access_expression expression: \"this\" name: (generic_name "
    "(identifier) @callee)))\n"
    "  (object_creation_expression type: (identifier) @callee)\n"
    "  (object_creation_expression type: (qualified_name name: (identifier) @callee))\n"
    "  (object_creation_expression type: (generic_name (identifier) @callee))\n"
    "]\n";
/// Calls made through `this`.
inline constexpr std::string_view kSelfQuery =
    "\n[\n"
    "  (invocation_expression\n"
    "    function: (member_access_expression\n"
    "      expression: \"this\"\n"
    "      name: (identifier) @callee))\n"
    "  (invocation_expression\n"
    "    function: (member_access_expression\n"
    "      expression: \"this\"\n"
    "      name: (generic_name (identifier) @callee)))\n"
    "]\n";
static_assert(kCallQuery.size() == 828 && kSelfQuery.size() == 270);

/// The namespaces of the first top-level namespace declaration with a name; else the path's.
std::vector<std::string> namespaces(const Input& in);

/// Every symbol but the Module symbol: the types under the root and in namespace bodies, each
/// followed by its members (nested types with theirs, in place). frame::too_many_descriptors
/// when the identifiers would grow past the per-file limit.
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

using WalkResult = frame::WalkResult;

/// Every reference pass, the scopes and the local bindings, in one walk. `module_id_text` is
/// the display text of the Module symbol's identifier. frame::too_much_qualifier_text when the
/// calls' qualifiers would grow past the per-file limit.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::csharp
