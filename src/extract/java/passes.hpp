// The passes of the Java front end, shared between its files: declarations, entry points and
// JNI names (declarations.cpp), and the one walk that feeds the reference, scope and
// binding passes (walk.cpp). java.cpp runs them in their fixed order.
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

namespace vornik::extract::java {

/// The node kinds the Java passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  // declarations
  PackageDeclaration, ImportDeclaration, ClassDeclaration, RecordDeclaration, EnumDeclaration,
  InterfaceDeclaration, AnnotationTypeDeclaration, EnumBodyDeclarations, FieldDeclaration, MethodDeclaration,
  ConstructorDeclaration, CompactConstructorDeclaration, Modifiers, Annotation, MarkerAnnotation,
  // names and types
  Identifier, ScopedIdentifier, TypeIdentifier, ScopedTypeIdentifier, GenericType, ArrayType, TypeArguments,
  Wildcard, TypeList, ExtendsInterfaces, Asterisk, This,
  // parameters and variables
  FormalParameters, FormalParameter, SpreadParameter, InferredParameters, CatchFormalParameter,
  VariableDeclarator, LocalVariableDeclaration, EnhancedForStatement,
  // expressions and statements
  MethodInvocation, ObjectCreationExpression, FieldAccess, AssignmentExpression, OperatorAssignment,
  LambdaExpression, Block,
};

/// Node kinds and field ids of tree_sitter_java(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, declarator, element, field, interfaces, left, name, object, parameters, scope, superclass, type,
      value;
};

const Syntax& syntax();

/// The call query: method names of invocations and plain type names of `new`.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (method_invocation name: (identifier) @callee)\n  (object_creation_expression type: (type_identifier) "
    "@callee)\n]\n";
/// Calls on `this`.
inline constexpr std::string_view kSelfQuery = "\n(method_invocation\n  object: (this)\n  name: (identifier) @callee)\n";
/// Calls on a plain identifier, which becomes the qualifier.
inline constexpr std::string_view kReceiverQuery =
    "\n(method_invocation\n  object: (identifier) @receiver\n  name: (identifier) @callee)\n";
static_assert(kCallQuery.size() == 117 && kSelfQuery.size() == 67 && kReceiverQuery.size() == 83);

using Input = frame::Input<Syntax>;
using WalkResult = frame::WalkResult;

// --- declarations ------------------------------------------------------------------------------

/// The package's parts; without a package declaration naming something, the path's.
std::vector<std::string> namespaces(const Input& in);

/// The top-level types among the root's children, each followed by its members.
/// frame::too_many_descriptors when the identifiers would grow past the per-file limit.
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

/// One Call per `native` method of a top-level class, enum, record or interface, named as the
/// C side exports it: Java_<namespaces joined by _>_<Class>_<method>, or Java_<Class>_<method>.
void collect_jni_natives(const Input& in, std::span<const std::string> namespaces, std::vector<graph::Reference>& refs);

// --- references, scopes and bindings --------------------------------------------------------------

/// Every reference pass but the JNI names, the scopes and the local bindings, in one walk.
/// `module_id_text` is the display text of the Module symbol's identifier.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::java
