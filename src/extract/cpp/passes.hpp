// The passes of the C++ front end: the symbols of namespaces, templates, aggregates and their
// members (symbols.cpp), declarator and type leaf names (names.cpp), and one walk over
// the whole tree for calls, inheritance, reads, writes, type references, scopes and bindings
// (walk.cpp). The driver (cpp.cpp) runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/c/family.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::cpp {

using c::Kind;
using c::Syntax;
using c::type_leaf_name;

// The query texts the walk stands in for; they are compiled as the definition of what it finds.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call_expression function: (identifier) @callee)\n"
    "  (call_expression function: (field_expression field: (field_identifier) @callee))\n"
    "  (call_expression function: (qualified_identifier name: (identifier) @callee))\n]\n";
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression\n  function: (field_expression\n    argument: (this)\n    field: (field_identifier) @callee))\n";
inline constexpr std::string_view kReceiverQuery =
    "\n(call_expression\n  function: (field_expression\n    argument: (identifier) @receiver\n"
    "    field: (field_identifier) @callee))\n";

/// ".cc", ".cpp", ".cxx", ".hh", ".hpp" or ".hxx" cut from the end, "src/" from the start,
/// the rest split on '/'.
std::vector<std::string> cpp_namespaces(std::string_view path);

/// The name a C++ declarator declares (operators, destructors and the last piece of a
/// qualified name included), flagged when reached through a function declarator.
std::optional<c::DeclaratorName> declarator_name(TSNode node, const Syntax& syntax, std::string_view source);


/// How many namespace and aggregate names a file's own nesting may add to a symbol's path;
/// deeper contents give no symbols, so a hostile nesting cannot make the symbol list quadratic.
inline constexpr std::size_t kMaxNestedNames = 64;

/// The symbols under the root: namespaces are entered, templates unwrapped, aggregates give
/// their members; everything else (linkage blocks, conditionals, statements) is not entered.
void collect_defs(TSNode root, const Syntax& syntax, const ExtractContext& ctx,
                  std::span<const std::string> namespaces, std::vector<graph::Symbol>& symbols);

/// What the walk gives: the references in pass order (calls with their receiver marks,
/// inheritance, reads, writes, type references) without scopes, the scope list, and the
/// local and parameter bindings.
struct WalkResult {
  std::vector<graph::Reference> references;
  std::vector<graph::Scope> scopes;
  std::vector<graph::Binding> bindings;
};

/// Every pass after the symbols, in one pre-order walk of the tree.
WalkResult walk_file(TSNode root, const Syntax& syntax, std::string_view source, std::string_view path);

}  // namespace vornik::extract::cpp
